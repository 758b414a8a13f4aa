/*
 * Builds the General tab from the shared settings rows: a background colour, a colour-theme choice
 * and a skinparam switch, each change stored and pushed as soon as the values object reports it.
 */
#include "settings/GeneralSettingsView.h"

GeneralSettingsView::GeneralSettingsView(QWidget *parent)
    : SettingsRowsView(new AdvancedSettingsValues(DiagramStyleSettings::generalSettings()), {}, labelWidth, 20, parent)
{
    // The values object is made without a parent in the initialiser, then parented to this view so
    // it is freed with it.
    AdvancedSettingsValues *state = values();
    state->setParent(this);
    // Set here rather than in the initialiser: the rows' observer reads it after each change.
    const auto persist = [state](StyleSetting setting) { DiagramStyleSettings::persist(setting, state->lookup()); };
    connect(state, &AdvancedSettingsValues::valueChanged, this, persist);

    addColorRow(QStringLiteral("Background Color"), StyleSetting::htmlBackgroundColor);
    QList<QPair<QString, int>> themes;
    // Each theme's raw name is its label and its int is the radio value, the same int storedValue
    // gives for colorTheme.
    for (ColorTheme theme : StyleValues::allCases<ColorTheme>())
        themes.append({StyleValues::rawValue(theme), int(theme)});
    addRadioRow(QStringLiteral("Color Theme"), StyleSetting::colorTheme, themes);
    addCheckboxRow(QStringLiteral("Theme override skinparam values"), StyleSetting::themeOverrideSkinparams);
    finishRows();
}
