/*
 * Builds the Activate sub-tab's rows: two colour rows and a border-width slider, closed by
 * finishRows. The values object and persist are passed on to SettingsRowsView with a row spacing
 * of 16.
 */
#include "settings/ActivateSettingsView.h"

#include "settings/SettingValueText.h"

ActivateSettingsView::ActivateSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent)
    : SettingsRowsView(values, std::move(persist), labelWidth, 16, parent)
{
    using S = StyleSetting;
    addColorRow(QStringLiteral("Background Color"), S::activationBoxBackgroundColor);
    addColorRow(QStringLiteral("Border Color"), S::activationBoxBorderColor);
    // The slider runs from 1 to 5 in steps of 0.5, and its ends are labelled 1px and 5px.
    addSliderRow(QStringLiteral("Border Width"), S::activationBoxBorderWidth,
                 {1, 5, 0.5, {}, QStringLiteral("1px"), QStringLiteral("5px"), 40});
    finishRows();
}
