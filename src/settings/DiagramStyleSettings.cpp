/*
 * Maps each diagram style setting to a preference key, a default and a check on what is stored,
 * and moves values between the preferences, the settings window and the diagram page. A table of
 * rules, looked up by the setting's enum value, drives everything. storedValue turns whatever is
 * stored into a usable value or the default without writing, and read adds the few cases that
 * write a default back. persist and the persist functions store a changed value and hand the
 * setting to the style push set at start-up; the two numbering settings also post a notification.
 * The colour theme spans two stored flags rather than one key.
 */
#include "settings/DiagramStyleSettings.h"

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "settings/ColorHexText.h"

#include <algorithm>
#include <cmath>

namespace DiagramStyleSettings {

namespace {

// How a stored value is checked and turned back into a window value; each kind has its own case in
// storedValue, and colorTheme is answered before that switch is reached.
enum class Kind { flag, number, color, numbering, fontFamily, fontStyle, noteStyle, colorTheme };
// closed: a value outside low-high is unusable (the default shows); held: it is taken as the
// nearer bound, as the slider that shows it can go no further.
enum class Range { none, closed, held, positive };

// One row of the settings table. Rows are written positionally, so the fields after the last one
// given keep their defaults: strictPlantUml, for example, has no range, is never written back and
// is not pushed.
struct Rule
{
    StyleSetting setting;
    const char *tail;
    Kind kind;
    QVariant fallback; // a colour as its text
    Range range = Range::none;
    // low and high are read only for closed and held ranges; other rows leave them at 0.
    double low = 0;
    double high = 0;
    // read stores the default under the key when the key is absent, and returns it.
    bool writeBackWhenAbsent = false;
    bool pushed = false; // a change is pushed into the diagram page
    // When false, a colour with no sRGB form removes the stored key instead, and that change is
    // still pushed.
    bool keepKeyWithoutColor = false; // a colour without sRGB form changes nothing at all
};

// Row i must be the rule for StyleSetting value i, because ruleFor indexes by the enum's int; a
// new setting needs its row at the same place. The table is built once, on the first call.
const QList<Rule> &rules()
{
    using S = StyleSetting;
    static const QList<Rule> table = {
        {S::showNumberedSignals, "showNumberedSignals", Kind::flag, true, Range::none, 0, 0, true, true},
        {S::strictPlantUml, "strictPlantUml", Kind::flag, false},
        {S::defaultFontSize, "defaultFontSize", Kind::number, 14.0, Range::positive},
        {S::descriptionFontSize, "descriptionFontSize", Kind::number, 14.0, Range::closed, 12, 24, false, true},
        {S::noteDescriptionPadding, "noteDescriptionPadding", Kind::number, 6.0, Range::closed, 2, 18, false, true},
        {S::descriptionFontFamily, "descriptionFontFamily", Kind::fontFamily, int(DescriptionFontFamily::system), Range::none, 0, 0, false, true},
        {S::descriptionFontStyle, "descriptionFontStyle", Kind::fontStyle, int(DescriptionFontStyle::regular), Range::none, 0, 0, false, true},
        {S::descriptionLineHeight, "descriptionLineHeight", Kind::number, 18.0, Range::closed, 10, 22, true},
        {S::numberedSignalsStyle, "numberedSignalsStyle", Kind::numbering, int(NumberedSignalsStyle::periods), Range::none, 0, 0, true, true},
        {S::timelineOpacity, "timelineOpacity", Kind::number, 1.0, Range::held, 0, 1, false, true},
        {S::timelineColor, "timelineColor", Kind::color, QStringLiteral("#333333"), Range::none, 0, 0, false, true},
        {S::noteBackgroundColor, "noteBackgroundColor", Kind::color, QStringLiteral("#FEF3A4"), Range::none, 0, 0, false, true},
        {S::noteBorderColor, "noteBorderColor", Kind::color, QStringLiteral("#aaaaaa"), Range::none, 0, 0, false, true},
        {S::noteBorderWidth, "noteBorderWidth", Kind::number, 1.0, Range::closed, 0, 3, true, true},
        {S::noteFontColor, "noteFontColor", Kind::color, QStringLiteral("#000000"), Range::none, 0, 0, false, true, true},
        {S::participantPadding, "participantPadding", Kind::number, 12.0, Range::closed, 2, 24, false, true},
        {S::participantBackgroundColor, "participantBackgroundColor", Kind::color, QStringLiteral("#f3f4f6"), Range::none, 0, 0, false, true},
        {S::participantFontColor, "participantFontColor", Kind::color, QStringLiteral("#000000"), Range::none, 0, 0, false, true},
        {S::participantBorderColor, "participantBorderColor", Kind::color, QStringLiteral("#000000"), Range::none, 0, 0, false, true},
        {S::participantBorderWidth, "participantBorderWidth", Kind::number, 1.0, Range::closed, 0, 3, true, true},
        {S::noteStyle, "noteStyle", Kind::noteStyle, int(NoteStyle::folded), Range::none, 0, 0, false, true},
        {S::activationBoxBackgroundColor, "activationBoxBackgroundColor", Kind::color, QStringLiteral("#FFFFFF"), Range::none, 0, 0, false, true, true},
        {S::activationBoxBorderColor, "activationBoxBorderColor", Kind::color, QStringLiteral("#787E8C"), Range::none, 0, 0, false, true, true},
        {S::activationBoxBorderWidth, "activationBoxBorderWidth", Kind::number, 1.5, Range::closed, 1, 5, true, true},
        {S::signalLineColor, "signalLineColor", Kind::color, QStringLiteral("#000000"), Range::none, 0, 0, false, true},
        {S::signalLineThickness, "signalLineThickness", Kind::number, 1.5, Range::closed, 1, 4, false, true},
        {S::signalArrowheadSize, "signalArrowheadSize", Kind::number, 8.0, Range::closed, 4, 20, false, true},
        {S::signalArrowheadColor, "signalArrowheadColor", Kind::color, QStringLiteral("#000000"), Range::none, 0, 0, false, true},
        {S::htmlBackgroundColor, "htmlBackgroundColor", Kind::color, QStringLiteral("#f5f5f5"), Range::none, 0, 0, false, true},
        {S::colorTheme, "renderBlackAndWhite", Kind::colorTheme, int(ColorTheme::normal), Range::none, 0, 0, false, true},
        {S::themeOverrideSkinparams, "themeOverrideSkinparams", Kind::flag, false, Range::none, 0, 0, true, true},
        {S::defaultZoomLevel, "defaultZoomLevel", Kind::number, 10.0, Range::none, 0, 0, true},
    };
    return table;
}

// at() on an index past the 32 rows is out of range, so every enum value needs a row.
const Rule &ruleFor(StyleSetting setting)
{
    return rules().at(int(setting));
}

QString fullKey(const char *tail)
{
    // For example, the tail "timelineColor" gives "com.orvinta.timelineColor".
    return QStringLiteral("com.orvinta.") + QLatin1String(tail);
}

// The second colour-theme flag; it has no row of its own, and only the colour theme reads and
// writes it.
const QString kInvertedKey = QStringLiteral("com.orvinta.renderInvertedBlackAndWhite");

StylePush &stylePush()
{
    // Empty until setStylePush is called; a function-local static, so it exists by the time any
    // call reaches it.
    static StylePush push;
    return push;
}

void push(StyleSetting setting)
{
    // An empty handler converts to false, so before one is handed in a change is only stored.
    if (const StylePush &handler = stylePush())
        handler(setting);
}

// Only numeric types count: a number stored as text, such as "14", is treated as unusable and the
// default shows.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A stored flag of the right type, else none.
std::optional<bool> storedFlag(const QString &key)
{
    const QVariant v = Preferences::standard().value(key);
    // Only a real bool counts; an int 1 or the text "true" gives none, and callers then take
    // false.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

// Turns a stored name into the enumeration's int. Anything but a string naming a case gives
// fallback; read passes an invalid QVariant so it can tell an unusable name from a usable one.
template <typename T> QVariant parsedCase(const QVariant &stored, const QVariant &fallback)
{
    if (stored.typeId() == QMetaType::QString)
        if (const std::optional<T> value = StyleValues::fromRawValue<T>(stored.toString()))
            return int(*value);
    return fallback;
}

} // namespace

// Replaces any earlier handler; an empty function turns pushing off again.
void setStylePush(StylePush handler)
{
    stylePush() = std::move(handler);
}

QString key(StyleSetting setting)
{
    return fullKey(ruleFor(setting).tail);
}

QVariant windowDefault(StyleSetting setting)
{
    const Rule &rule = ruleFor(setting);
    // Colours are kept as text in the table and become a QColor here, e.g. "#333333" becomes an
    // opaque QColor; a text that did not parse would give an invalid QColor.
    if (rule.kind == Kind::color)
        return colorFromHexString(rule.fallback.toString()).value_or(QColor());
    return rule.fallback;
}

QList<StyleSetting> advancedSettings()
{
    QList<StyleSetting> list;
    // Relies on enum order: every value from showNumberedSignals through signalArrowheadColor, 28
    // settings, is on the Advanced tab.
    for (int i = int(StyleSetting::showNumberedSignals); i <= int(StyleSetting::signalArrowheadColor); ++i)
        list.append(StyleSetting(i));
    return list;
}

QList<StyleSetting> generalSettings()
{
    return {StyleSetting::htmlBackgroundColor, StyleSetting::colorTheme, StyleSetting::defaultZoomLevel,
            StyleSetting::themeOverrideSkinparams};
}

QVariant storedValue(StyleSetting setting)
{
    const Rule &rule = ruleFor(setting);
    Preferences &prefs = Preferences::standard();
    // The colour theme is derived from two flags, each false when absent or not a bool, so it
    // never falls back to the table's value.
    if (rule.kind == Kind::colorTheme)
        return int(StyleValues::colorThemeFromFlags(storedFlag(key(setting)).value_or(false),
                                                    storedFlag(kInvertedKey).value_or(false)));
    const QString storedKey = fullKey(rule.tail);
    const QVariant fallback = windowDefault(setting);
    // An absent key gives the default, and nothing is written.
    if (!prefs.contains(storedKey))
        return fallback;
    const QVariant stored = prefs.value(storedKey);

    switch (rule.kind) {
    case Kind::flag:
        return stored.typeId() == QMetaType::Bool ? stored : fallback;
    case Kind::number: {
        if (!isNumber(stored))
            return fallback;
        const double value = stored.toDouble();
        if (!std::isfinite(value))
            return fallback;
        // For example, descriptionFontSize stored as 30 lies outside 12–24, so 14 is shown.
        if (rule.range == Range::closed && (value < rule.low || value > rule.high))
            return fallback;
        if (rule.range == Range::positive && value <= 0)
            return fallback;
        // For example, timelineOpacity stored as 1.4 becomes 1.0, and -0.2 becomes 0.
        if (rule.range == Range::held)
            return std::clamp(value, rule.low, rule.high);
        // With no range, any finite number passes as stored.
        return value;
    }
    case Kind::color:
        // Only a string that parses as six or eight hexadecimal digits is used, and it comes back
        // as a QColor, not as text.
        if (stored.typeId() == QMetaType::QString)
            if (const std::optional<QColor> color = colorFromHexString(stored.toString()))
                return *color;
        return fallback;
    case Kind::numbering:
        return parsedCase<NumberedSignalsStyle>(stored, fallback);
    case Kind::fontFamily:
        return parsedCase<DescriptionFontFamily>(stored, fallback);
    case Kind::fontStyle:
        return parsedCase<DescriptionFontStyle>(stored, fallback);
    case Kind::noteStyle:
        // Only the exact text "default" selects the default note style; any other stored value, an
        // unknown name included, gives folded, which is also the table's fallback.
        return (stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("default"))
                   ? int(NoteStyle::default_)
                   : int(NoteStyle::folded);
    // Already answered before the switch; listed so that the switch covers every kind.
    case Kind::colorTheme:
        break;
    }
    return fallback;
}

QString colorText(StyleSetting setting)
{
    const QColor color = storedValue(setting).value<QColor>();
    // When hexStringFromColor gives none, the table's text is returned as written, e.g. "#aaaaaa"
    // for noteBorderColor, not the eight-digit form.
    return hexStringFromColor(color).value_or(ruleFor(setting).fallback.toString());
}

QVariant read(StyleSetting setting)
{
    const Rule &rule = ruleFor(setting);
    Preferences &prefs = Preferences::standard();
    const QString storedKey = fullKey(rule.tail);
    // Only for an absent key: a first read of showNumberedSignals, for example, stores true and
    // returns true. The numbering style is stored as its raw name; the others are stored as the
    // default QVariant itself.
    if (rule.kind != Kind::colorTheme && rule.writeBackWhenAbsent && !prefs.contains(storedKey)) {
        const QVariant fallback = windowDefault(setting);
        const QVariant written = rule.kind == Kind::numbering
                                     ? QVariant(StyleValues::rawValue(NumberedSignalsStyle(fallback.toInt())))
                                     : fallback;
        prefs.setValue(storedKey, written);
        return fallback;
    }
    // A numbering style that is present but unparseable; parsedCase with an invalid fallback gives
    // an invalid QVariant exactly when the stored value names no case.
    if (rule.kind == Kind::numbering && prefs.contains(storedKey)
        && !parsedCase<NumberedSignalsStyle>(prefs.value(storedKey), QVariant()).isValid()) {
        // The one unusable value that is put right while being read: the style shown is stored.
        const QVariant fallback = windowDefault(setting);
        prefs.setValue(storedKey, StyleValues::rawValue(NumberedSignalsStyle(fallback.toInt())));
        return fallback;
    }
    // Every other case writes nothing.
    return storedValue(setting);
}

void persist(StyleSetting setting, const ValueLookup &valueOf)
{
    const Rule &rule = ruleFor(setting);
    Preferences &prefs = Preferences::standard();
    const QString storedKey = fullKey(rule.tail);
    // Read before the switch; the font trio reads all three values again through valueOf.
    const QVariant value = valueOf(setting);
    switch (setting) {
    case StyleSetting::showNumberedSignals:
        persistShowNumberedSignals(value.toBool());
        return;
    case StyleSetting::numberedSignalsStyle:
        persistNumberedSignalsStyle(NumberedSignalsStyle(value.toInt()));
        return;
    case StyleSetting::descriptionFontSize:
    // Any one of the three font settings stores all three together, so valueOf must answer for all
    // three.
    case StyleSetting::descriptionFontFamily:
    case StyleSetting::descriptionFontStyle:
        persistDescriptionFontSettings(valueOf(StyleSetting::descriptionFontSize).toDouble(),
                                       DescriptionFontFamily(valueOf(StyleSetting::descriptionFontFamily).toInt()),
                                       DescriptionFontStyle(valueOf(StyleSetting::descriptionFontStyle).toInt()));
        return;
    case StyleSetting::colorTheme:
        persistColorTheme(ColorTheme(value.toInt()));
        return;
    case StyleSetting::themeOverrideSkinparams:
        persistThemeOverrideSkinparams(value.toBool());
        return;
    case StyleSetting::noteStyle:
        // Stored as the style's raw name; storedValue reads back only "default" as anything other
        // than folded.
        prefs.setValue(storedKey, StyleValues::rawValue(NoteStyle(value.toInt())));
        push(setting);
        return;
    default:
        break;
    }
    if (!rule.pushed)
        return; // shown by no control: never stored from the window
    if (rule.kind == Kind::number) {
        // Stored as a double, whatever numeric type the QVariant held; nothing checks the range
        // here, so the value is stored as given.
        prefs.setValue(storedKey, value.toDouble());
        push(setting);
    } else if (rule.kind == Kind::color) {
        // A colour with no sRGB form either leaves everything as it was, or removes the key so
        // storedValue shows the default; that removal is pushed.
        const std::optional<QString> text = hexStringFromColor(value.value<QColor>());
        if (text)
            prefs.setValue(storedKey, *text);
        else if (rule.keepKeyWithoutColor)
            return;
        else
            prefs.remove(storedKey);
        push(setting);
    }
}

void persistShowNumberedSignals(bool value)
{
    Preferences::standard().setValue(key(StyleSetting::showNumberedSignals), value);
    push(StyleSetting::showNumberedSignals);
    // Posted after the push; the notification carries the bool under the name showNumberedSignals.
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowNumberedSignalsDidChange"), {},
                                             {{QStringLiteral("showNumberedSignals"), value}});
}

void persistNumberedSignalsStyle(NumberedSignalsStyle style)
{
    // The raw name is both stored and posted, so listeners get text, not the int.
    const QString raw = StyleValues::rawValue(style);
    Preferences::standard().setValue(key(StyleSetting::numberedSignalsStyle), raw);
    push(StyleSetting::numberedSignalsStyle);
    NotificationCenter::defaultCenter().post(QStringLiteral("NumberedSignalsStyleDidChange"), {},
                                             {{QStringLiteral("numberedSignalsStyle"), raw}});
}

void persistDescriptionFontSettings(double size, DescriptionFontFamily family, DescriptionFontStyle style)
{
    Preferences &prefs = Preferences::standard();
    prefs.setValue(key(StyleSetting::descriptionFontSize), size);
    prefs.setValue(key(StyleSetting::descriptionFontFamily), StyleValues::rawValue(family));
    prefs.setValue(key(StyleSetting::descriptionFontStyle), StyleValues::rawValue(style));
    // A single push follows all three writes, so a handler that reads the keys sees all three new
    // values.
    push(StyleSetting::descriptionFontSize);
}

void persistColorTheme(ColorTheme theme)
{
    const StyleValues::ColorThemeFlags flags = StyleValues::flagsFor(theme);
    Preferences &prefs = Preferences::standard();
    // The colour theme's own key holds the black-and-white flag, and the inverted flag goes to its
    // separate key; both are written before the one push.
    prefs.setValue(key(StyleSetting::colorTheme), flags.renderBlackAndWhite);
    prefs.setValue(kInvertedKey, flags.renderInvertedBlackAndWhite);
    push(StyleSetting::colorTheme);
}

void persistThemeOverrideSkinparams(bool value)
{
    Preferences::standard().setValue(key(StyleSetting::themeOverrideSkinparams), value);
    push(StyleSetting::themeOverrideSkinparams);
}

QList<QPair<StyleSetting, QVariant>> resetValues()
{
    QList<QPair<StyleSetting, QVariant>> values;
    // Leaves out strictPlantUml, defaultFontSize and descriptionLineHeight, so 25 of the 28
    // advanced settings get a pair, each with its windowDefault value (a QColor for colours).
    for (StyleSetting setting : advancedSettings()) {
        if (setting == StyleSetting::strictPlantUml || setting == StyleSetting::defaultFontSize
            || setting == StyleSetting::descriptionLineHeight)
            continue;
        values.append({setting, windowDefault(setting)});
    }
    return values;
}

// strictPlantUml and defaultFontSize are not in this list and keep whatever is stored.
void resetAdvancedSettingsToDefaults()
{
    using S = StyleSetting;
    // Written in this order, colours in their short form.
    const QList<S> written = {S::showNumberedSignals, S::numberedSignalsStyle, S::timelineOpacity, S::timelineColor,
                              S::descriptionFontSize, S::descriptionFontFamily, S::descriptionFontStyle,
                              S::descriptionLineHeight, S::noteDescriptionPadding, S::noteFontColor,
                              S::noteBackgroundColor, S::noteBorderColor, S::noteBorderWidth, S::noteStyle,
                              S::participantPadding, S::participantBackgroundColor, S::participantFontColor,
                              S::participantBorderColor, S::participantBorderWidth, S::activationBoxBackgroundColor,
                              S::activationBoxBorderColor, S::activationBoxBorderWidth, S::signalLineColor,
                              S::signalLineThickness, S::signalArrowheadSize, S::signalArrowheadColor};
    Preferences &prefs = Preferences::standard();
    for (S setting : written) {
        const Rule &rule = ruleFor(setting);
        // Choices are turned into their raw names; colours are written as the table's text,
        // numbers as doubles and flags as bools, all forms that storedValue accepts.
        QVariant value = rule.fallback;
        switch (rule.kind) {
        case Kind::numbering: value = StyleValues::rawValue(NumberedSignalsStyle(value.toInt())); break;
        case Kind::fontFamily: value = StyleValues::rawValue(DescriptionFontFamily(value.toInt())); break;
        case Kind::fontStyle: value = StyleValues::rawValue(DescriptionFontStyle(value.toInt())); break;
        case Kind::noteStyle: value = StyleValues::rawValue(NoteStyle(value.toInt())); break;
        default: break;
        }
        prefs.setValue(fullKey(rule.tail), value);
    }

    // Pushed one by one. The font family and style go with descriptionFontSize,
    // descriptionLineHeight is not pushed, and the two numbering settings reach listeners through
    // the notifications below.
    const QList<S> applied = {S::timelineOpacity, S::timelineColor, S::descriptionFontSize, S::noteDescriptionPadding,
                              S::noteFontColor, S::noteBackgroundColor, S::noteBorderColor, S::noteBorderWidth,
                              S::noteStyle, S::participantPadding, S::participantBackgroundColor,
                              S::participantFontColor, S::participantBorderColor, S::participantBorderWidth,
                              S::activationBoxBackgroundColor, S::activationBoxBorderColor,
                              S::activationBoxBorderWidth, S::signalLineColor, S::signalLineThickness,
                              S::signalArrowheadSize, S::signalArrowheadColor};
    for (S setting : applied)
        push(setting);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The posted values are literals, not read from the table, so they must agree with the
    // numbering rows' fallbacks if those change.
    center.post(QStringLiteral("ShowNumberedSignalsDidChange"), {}, {{QStringLiteral("showNumberedSignals"), true}});
    center.post(QStringLiteral("NumberedSignalsStyleDidChange"), {},
                {{QStringLiteral("numberedSignalsStyle"), QStringLiteral("periods")}});
}

} // namespace DiagramStyleSettings
