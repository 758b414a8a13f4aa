#pragma once

#include <QList>
#include <QString>
#include <optional>

// The closed sets of diagram style values that are neither numbers nor colours. Each case has
// a raw value (the stored or shown text); parsing takes the case whose raw value is equal to
// the given text, character for character, or none.

enum class NumberedSignalsStyle {
    squareBrackets,
    periods,
    parentheses,
    dashes,
    closingParentheses,
    periodsLowercase,
    periodsUppercase,
};

enum class DescriptionFontStyle { light, regular, medium, semibold, bold, italic };

enum class DescriptionFontFamily {
    system,
    helveticaNeue,
    menlo,
    courierNew,
    sfMono,
    monaco,
    andaleMono,
    consolas,
    lucidaGrande,
    georgia,
    avenir,
    timesNewRoman,
};

enum class ColorTheme { normal, monochrome, invertedMonochrome };

// How notes are drawn: plain rectangles or with a folded corner.
enum class NoteStyle { default_, folded };

namespace StyleValues {

template <typename T> QList<T> allCases();
template <> QList<NumberedSignalsStyle> allCases<NumberedSignalsStyle>();
template <> QList<DescriptionFontStyle> allCases<DescriptionFontStyle>();
template <> QList<DescriptionFontFamily> allCases<DescriptionFontFamily>();
template <> QList<ColorTheme> allCases<ColorTheme>();
template <> QList<NoteStyle> allCases<NoteStyle>();

QString rawValue(NumberedSignalsStyle value);
QString rawValue(DescriptionFontStyle value);
QString rawValue(DescriptionFontFamily value);
QString rawValue(ColorTheme value);
QString rawValue(NoteStyle value);

template <typename T> std::optional<T> fromRawValue(const QString &raw)
{
    for (T value : allCases<T>())
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

QString displayName(NumberedSignalsStyle value);
// The style's item in the family's menu: its weight, and the face that draws it where the
// family has no face of that weight ("Semibold (600, drawn as Bold)").
QString displayName(DescriptionFontStyle value, DescriptionFontFamily family);
QString displayName(DescriptionFontFamily value);
QString displayName(ColorTheme value);
// "Rectangular" or "Folded", the items of the notes' style menu.
QString displayName(NoteStyle value);

// The installed face that draws the family (the family itself where the system has it, else a
// close equivalent: metric-compatible where one exists), named in the family's menu item.
QString drawnFace(DescriptionFontFamily family);
// The value of a CSS font-family property for the family: its drawn face.
QString cssFontStack(DescriptionFontFamily family);

// The CSS font weight a style stands for (italic is the regular weight, 400).
int cssFontWeight(DescriptionFontStyle style);
// "italic" for the italic style, "normal" for the upright ones.
QString cssFontStyle(DescriptionFontStyle style);

// The two stored flags of a colour theme, and the theme read back from them: the inverted
// flag wins over the black-and-white one.
struct ColorThemeFlags
{
    bool renderBlackAndWhite = false;
    bool renderInvertedBlackAndWhite = false;
};
ColorThemeFlags flagsFor(ColorTheme theme);
ColorTheme colorThemeFromFlags(bool renderBlackAndWhite, bool renderInvertedBlackAndWhite);

} // namespace StyleValues
