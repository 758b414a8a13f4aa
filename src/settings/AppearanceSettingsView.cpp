/*
 * Builds the Appearance sub-tab's rows: a timeline opacity slider and a timeline colour row,
 * closed by finishRows.
 */
#include "settings/AppearanceSettingsView.h"

#include "settings/SettingValueText.h"

AppearanceSettingsView::AppearanceSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent)
    : SettingsRowsView(values, std::move(persist), labelWidth, 16, parent)
{
    using S = StyleSetting;
    // Opacity runs from 0.0 to 1.0 in steps of 0.1 and is shown as a percent. The upper end is
    // labelled 100%, and the lower end has no label.
    addSliderRow(QStringLiteral("Timeline Opacity"), S::timelineOpacity,
                 {0.0, 1.0, 0.1, SettingValueText::percent, {}, QStringLiteral("100%")});
    addColorRow(QStringLiteral("Timeline Color"), S::timelineColor);
    finishRows();
}
