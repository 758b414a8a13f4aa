#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "settings/StyleValueSets.h"

// Every diagram style value the settings window shows, in the order the Advanced tab reads
// them, then the General tab's.
enum class StyleSetting {
    showNumberedSignals,
    strictPlantUml,
    defaultFontSize,
    descriptionFontSize,
    noteDescriptionPadding,
    descriptionFontFamily,
    descriptionFontStyle,
    descriptionLineHeight,
    numberedSignalsStyle,
    timelineOpacity,
    timelineColor,
    noteBackgroundColor,
    noteBorderColor,
    noteBorderWidth,
    noteFontColor,
    participantPadding,
    participantBackgroundColor,
    participantFontColor,
    participantBorderColor,
    participantBorderWidth,
    noteStyle,
    activationBoxBackgroundColor,
    activationBoxBorderColor,
    activationBoxBorderWidth,
    signalLineColor,
    signalLineThickness,
    signalArrowheadSize,
    signalArrowheadColor,
    htmlBackgroundColor,
    colorTheme,
    themeOverrideSkinparams,
    defaultZoomLevel,
};

// Where each style setting is stored, what the window shows for an absent or unusable stored
// value, and how a change is stored and pushed into the diagram page.
//
// Values travel as QVariant: bool for switches, double for numbers, QColor for colours and
// the enumeration's int for a choice from a value set.
namespace DiagramStyleSettings {

using ValueLookup = std::function<QVariant(StyleSetting)>;

// How a stored change reaches the diagram page: the application hands in its style push (the
// diagram page's IndexWebViewManager) at start-up. Called with the setting whose change is
// pushed (the description font trio as descriptionFontSize); without one a change is only
// stored.
using StylePush = std::function<void(StyleSetting)>;
void setStylePush(StylePush handler);

// The preference key ("com.orvinta.…"); for the colour theme the black-and-white flag.
QString key(StyleSetting setting);

// The value the window shows when nothing usable is stored.
QVariant windowDefault(StyleSetting setting);

// The settings the Advanced tab holds and the General tab holds, in reading order.
QList<StyleSetting> advancedSettings();
QList<StyleSetting> generalSettings();

// The value a stored setting stands for: an absent or unusable stored value (wrong type, out
// of range, unknown name, a colour text that is no hexadecimal colour) stands for the default.
// Writes nothing. The window shows it and the diagram page draws it, so both agree.
QVariant storedValue(StyleSetting setting);
// The colour of a colour setting as the diagram page takes it: "#RRGGBBAA".
QString colorText(StyleSetting setting);

// The window's value of a setting from the preferences: the stored value, where a few absent
// keys get their default stored while being read. An unusable stored value is left as it is,
// except a numbering style, whose default is stored in its place.
QVariant read(StyleSetting setting);

// Stores a changed value and pushes it into the diagram page. `valueOf` answers the current
// values (the three description font settings are stored together).
void persist(StyleSetting setting, const ValueLookup &valueOf);

void persistShowNumberedSignals(bool value);
void persistNumberedSignalsStyle(NumberedSignalsStyle style);
void persistDescriptionFontSettings(double size, DescriptionFontFamily family, DescriptionFontStyle style);
void persistColorTheme(ColorTheme theme);
void persistThemeOverrideSkinparams(bool value);

// The values the reset gives the Advanced tab, in reading order.
QList<QPair<StyleSetting, QVariant>> resetValues();
// Writes the defaults of every advanced setting, pushes them into the page and announces the
// two numbering settings. The General tab's settings are left alone.
void resetAdvancedSettingsToDefaults();

} // namespace DiagramStyleSettings
