/*
 * Gives each style enum its ordered list of cases, its stored raw text and its menu label. For
 * description fonts it also gives the installed face that draws each family and the CSS values for
 * it. The allCases order sets the order of menu items and the order fromRawValue searches. For
 * ColorTheme the label is the raw text itself. Colour themes also convert to and from two stored
 * flags.
 */
#include "settings/StyleValueSets.h"

namespace StyleValues {

// fromRawValue only finds cases listed here, so a case left out could never be read back from its
// stored text.
template <> QList<NumberedSignalsStyle> allCases<NumberedSignalsStyle>()
{
    using S = NumberedSignalsStyle;
    return {S::squareBrackets, S::periods,          S::parentheses,     S::dashes,
            S::closingParentheses, S::periodsLowercase, S::periodsUppercase};
}

// The upright weights run from light to bold, with italic last.
template <> QList<DescriptionFontStyle> allCases<DescriptionFontStyle>()
{
    using S = DescriptionFontStyle;
    return {S::light, S::regular, S::medium, S::semibold, S::bold, S::italic};
}

template <> QList<DescriptionFontFamily> allCases<DescriptionFontFamily>()
{
    using F = DescriptionFontFamily;
    return {F::system,     F::helveticaNeue, F::menlo,        F::courierNew, F::sfMono,  F::monaco,
            F::andaleMono, F::consolas,      F::lucidaGrande, F::georgia,    F::avenir, F::timesNewRoman};
}

template <> QList<ColorTheme> allCases<ColorTheme>()
{
    return {ColorTheme::normal, ColorTheme::monochrome, ColorTheme::invertedMonochrome};
}

template <> QList<NoteStyle> allCases<NoteStyle>()
{
    return {NoteStyle::default_, NoteStyle::folded};
}

// The stored text is "default", without the case's trailing underscore, and any value other than
// folded maps to it.
QString rawValue(NoteStyle value)
{
    return value == NoteStyle::folded ? QStringLiteral("folded") : QStringLiteral("default");
}

QString displayName(NoteStyle value)
{
    return value == NoteStyle::folded ? QStringLiteral("Folded") : QStringLiteral("Rectangular");
}

// Each raw value equals its case name, so it reads back through fromRawValue. A value outside the
// cases falls through to an empty string, which matches no case.
QString rawValue(NumberedSignalsStyle value)
{
    switch (value) {
    case NumberedSignalsStyle::squareBrackets: return QStringLiteral("squareBrackets");
    case NumberedSignalsStyle::periods: return QStringLiteral("periods");
    case NumberedSignalsStyle::parentheses: return QStringLiteral("parentheses");
    case NumberedSignalsStyle::dashes: return QStringLiteral("dashes");
    case NumberedSignalsStyle::closingParentheses: return QStringLiteral("closingParentheses");
    case NumberedSignalsStyle::periodsLowercase: return QStringLiteral("periodsLowercase");
    case NumberedSignalsStyle::periodsUppercase: return QStringLiteral("periodsUppercase");
    }
    return {};
}

QString rawValue(DescriptionFontStyle value)
{
    switch (value) {
    case DescriptionFontStyle::light: return QStringLiteral("light");
    case DescriptionFontStyle::regular: return QStringLiteral("regular");
    case DescriptionFontStyle::medium: return QStringLiteral("medium");
    case DescriptionFontStyle::semibold: return QStringLiteral("semibold");
    case DescriptionFontStyle::bold: return QStringLiteral("bold");
    case DescriptionFontStyle::italic: return QStringLiteral("italic");
    }
    return {};
}

QString rawValue(DescriptionFontFamily value)
{
    switch (value) {
    case DescriptionFontFamily::system: return QStringLiteral("system");
    case DescriptionFontFamily::helveticaNeue: return QStringLiteral("helveticaNeue");
    case DescriptionFontFamily::menlo: return QStringLiteral("menlo");
    case DescriptionFontFamily::courierNew: return QStringLiteral("courierNew");
    case DescriptionFontFamily::sfMono: return QStringLiteral("sfMono");
    case DescriptionFontFamily::monaco: return QStringLiteral("monaco");
    case DescriptionFontFamily::andaleMono: return QStringLiteral("andaleMono");
    case DescriptionFontFamily::consolas: return QStringLiteral("consolas");
    case DescriptionFontFamily::lucidaGrande: return QStringLiteral("lucidaGrande");
    case DescriptionFontFamily::georgia: return QStringLiteral("georgia");
    case DescriptionFontFamily::avenir: return QStringLiteral("avenir");
    case DescriptionFontFamily::timesNewRoman: return QStringLiteral("timesNewRoman");
    }
    return {};
}

// Here the stored text is the long spoken label, not the case name, and displayName returns the
// same text. Editing a label changes both what is stored and what fromRawValue accepts.
QString rawValue(ColorTheme value)
{
    switch (value) {
    case ColorTheme::normal: return QStringLiteral("Normal");
    case ColorTheme::monochrome: return QStringLiteral("Black and White Monochrome");
    case ColorTheme::invertedMonochrome: return QStringLiteral("Inverted Black and White Monochrome");
    }
    return {};
}

QString displayName(NumberedSignalsStyle value)
{
    switch (value) {
    // Each label shows the first three numbers written in that style.
    case NumberedSignalsStyle::squareBrackets: return QStringLiteral("[1] [2] [3]");
    case NumberedSignalsStyle::periods: return QStringLiteral("1. 2. 3.");
    case NumberedSignalsStyle::parentheses: return QStringLiteral("(1) (2) (3)");
    case NumberedSignalsStyle::dashes: return QStringLiteral("1- 2- 3-");
    case NumberedSignalsStyle::closingParentheses: return QStringLiteral("1) 2) 3)");
    case NumberedSignalsStyle::periodsLowercase: return QStringLiteral("a. b. c.");
    case NumberedSignalsStyle::periodsUppercase: return QStringLiteral("A. B. C.");
    }
    return {};
}

QString displayName(DescriptionFontStyle value, DescriptionFontFamily family)
{
    // The installed faces come in Regular and Bold, DejaVu Sans also in Extra Light (200): a
    // weight between them is drawn in the nearest one the font matching picks (500 and lighter
    // down, 600 up).
    const bool extraLight = drawnFace(family) == QLatin1String("DejaVu Sans");
    switch (value) {
    case DescriptionFontStyle::light:
        return extraLight ? QStringLiteral("Light (300, drawn as Extra Light)") : QStringLiteral("Light (300, drawn as Regular)");
    case DescriptionFontStyle::regular: return QStringLiteral("Regular (400)");
    case DescriptionFontStyle::medium: return QStringLiteral("Medium (500, drawn as Regular)");
    case DescriptionFontStyle::semibold: return QStringLiteral("Semibold (600, drawn as Bold)");
    case DescriptionFontStyle::bold: return QStringLiteral("Bold (700)");
    // Italic names no weight; cssFontWeight gives it 400.
    case DescriptionFontStyle::italic: return QStringLiteral("Italic");
    }
    return {};
}

QString displayName(DescriptionFontFamily value)
{
    // The name the user knows, and the face that draws it here.
    QString name;
    switch (value) {
    case DescriptionFontFamily::system: name = QStringLiteral("System"); break;
    case DescriptionFontFamily::helveticaNeue: name = QStringLiteral("Helvetica Neue"); break;
    case DescriptionFontFamily::menlo: name = QStringLiteral("Menlo"); break;
    case DescriptionFontFamily::courierNew: name = QStringLiteral("Courier New"); break;
    case DescriptionFontFamily::sfMono: name = QStringLiteral("SF Mono"); break;
    case DescriptionFontFamily::monaco: name = QStringLiteral("Monaco"); break;
    case DescriptionFontFamily::andaleMono: name = QStringLiteral("Andale Mono"); break;
    case DescriptionFontFamily::consolas: name = QStringLiteral("Consolas"); break;
    case DescriptionFontFamily::lucidaGrande: name = QStringLiteral("Lucida Grande"); break;
    case DescriptionFontFamily::georgia: name = QStringLiteral("Georgia"); break;
    case DescriptionFontFamily::avenir: name = QStringLiteral("Avenir"); break;
    case DescriptionFontFamily::timesNewRoman: name = QStringLiteral("Times New Roman"); break;
    }
    // For example, courierNew gives "Courier New (Liberation Mono)".
    return name + QStringLiteral(" (") + drawnFace(value) + QLatin1Char(')');
}

QString drawnFace(DescriptionFontFamily family)
{
    // Only faces the setup installs: the DejaVu families (Menlo is drawn from DejaVu Sans Mono)
    // and the Liberation faces, which keep the widths of Helvetica, Times New Roman and Courier
    // New. The PDF export embeds the same faces.
    switch (family) {
    case DescriptionFontFamily::helveticaNeue: return QStringLiteral("Liberation Sans");
    case DescriptionFontFamily::timesNewRoman: return QStringLiteral("Liberation Serif");
    case DescriptionFontFamily::courierNew: return QStringLiteral("Liberation Mono");
    case DescriptionFontFamily::menlo:
    case DescriptionFontFamily::sfMono:
    case DescriptionFontFamily::monaco:
    case DescriptionFontFamily::andaleMono:
    case DescriptionFontFamily::consolas: return QStringLiteral("DejaVu Sans Mono");
    case DescriptionFontFamily::georgia: return QStringLiteral("DejaVu Serif");
    case DescriptionFontFamily::system:
    case DescriptionFontFamily::lucidaGrande:
    case DescriptionFontFamily::avenir: return QStringLiteral("DejaVu Sans");
    }
    // Reached only for a value outside the cases. It gives the same face as system.
    return QStringLiteral("DejaVu Sans");
}

QString displayName(ColorTheme value)
{
    return rawValue(value);
}

QString cssFontStack(DescriptionFontFamily family)
{
    // The face itself and its generic family: no other name, as a name the system maps to some
    // other face would draw what the menu does not say.
    const QString face = drawnFace(family);
    // The generic family follows the end of the face name. "Liberation Mono" and "DejaVu Sans
    // Mono" give monospace, the two Serif faces give serif, and the Sans faces give sans-serif.
    const QString generic = face.endsWith(QLatin1String("Mono")) ? QStringLiteral("monospace")
                            : face.endsWith(QLatin1String("Serif")) ? QStringLiteral("serif")
                                                                     : QStringLiteral("sans-serif");
    // The face is quoted because its name holds spaces. For example, georgia gives 'DejaVu Serif',
    // serif.
    return QLatin1Char('\'') + face + QStringLiteral("', ") + generic;
}

int cssFontWeight(DescriptionFontStyle style)
{
    switch (style) {
    case DescriptionFontStyle::light: return 300;
    case DescriptionFontStyle::regular: return 400;
    case DescriptionFontStyle::medium: return 500;
    case DescriptionFontStyle::semibold: return 600;
    case DescriptionFontStyle::bold: return 700;
    // Italic keeps the regular weight; the slant comes only from cssFontStyle.
    case DescriptionFontStyle::italic: return 400;
    }
    // Reached only for a value outside the cases.
    return 400;
}

QString cssFontStyle(DescriptionFontStyle style)
{
    return style == DescriptionFontStyle::italic ? QStringLiteral("italic") : QStringLiteral("normal");
}

// Each theme sets at most one flag, so colorThemeFromFlags returns every theme from its own flags.
ColorThemeFlags flagsFor(ColorTheme theme)
{
    switch (theme) {
    case ColorTheme::normal: return {false, false};
    case ColorTheme::monochrome: return {true, false};
    case ColorTheme::invertedMonochrome: return {false, true};
    }
    return {};
}

ColorTheme colorThemeFromFlags(bool renderBlackAndWhite, bool renderInvertedBlackAndWhite)
{
    // Checked first, so a store holding both flags as true reads as invertedMonochrome.
    if (renderInvertedBlackAndWhite)
        return ColorTheme::invertedMonochrome;
    if (renderBlackAndWhite)
        return ColorTheme::monochrome;
    return ColorTheme::normal;
}

} // namespace StyleValues
