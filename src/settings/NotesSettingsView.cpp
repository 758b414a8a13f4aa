#include "settings/NotesSettingsView.h"

#include "settings/SettingValueText.h"

NotesSettingsView::NotesSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent)
    : SettingsRowsView(values, std::move(persist), labelWidth, 16, parent)
{
    using S = StyleSetting;
    QList<QPair<QString, int>> styles;
    for (NoteStyle style : StyleValues::allCases<NoteStyle>())
        styles.append({StyleValues::displayName(style), int(style)});
    addMenuRow(QStringLiteral("Note Style"), S::noteStyle, styles);
    addSliderRow(QStringLiteral("Note Padding"), S::noteDescriptionPadding,
                 {2, 18, 1, SettingValueText::wholePixels, {}, QStringLiteral("18px")});
    addColorRow(QStringLiteral("Note Font Color"), S::noteFontColor);
    addColorRow(QStringLiteral("Note Background"), S::noteBackgroundColor);
    addColorRow(QStringLiteral("Border Color"), S::noteBorderColor);
    addSliderRow(QStringLiteral("Border Width"), S::noteBorderWidth,
                 {0, 3, 0.5, SettingValueText::oneDecimalPixels, {}, QStringLiteral("3px"), 40});
    finishRows();
}
