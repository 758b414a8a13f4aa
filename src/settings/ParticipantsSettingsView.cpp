#include "settings/ParticipantsSettingsView.h"

#include "settings/SettingValueText.h"

ParticipantsSettingsView::ParticipantsSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent)
    : SettingsRowsView(values, std::move(persist), labelWidth, 16, parent)
{
    using S = StyleSetting;
    addSliderRow(QStringLiteral("Participant Padding"), S::participantPadding,
                 {2, 18, 1, SettingValueText::wholePixels, {}, QStringLiteral("18px"), 0, true});
    addColorRow(QStringLiteral("Participant Color"), S::participantBackgroundColor);
    addColorRow(QStringLiteral("Participant Font Color"), S::participantFontColor);
    addColorRow(QStringLiteral("Border Color"), S::participantBorderColor);
    addSliderRow(QStringLiteral("Border Width"), S::participantBorderWidth,
                 {0, 3, 0.5, SettingValueText::oneDecimalPixels, {}, QStringLiteral("3px"), 40});
    finishRows();
}
