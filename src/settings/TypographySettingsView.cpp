#include "settings/TypographySettingsView.h"

#include "settings/SettingValueText.h"

TypographySettingsView::TypographySettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent)
    : SettingsRowsView(values, std::move(persist), labelWidth, 16, parent)
{
    using S = StyleSetting;
    addSliderRow(QStringLiteral("Font Size"), S::descriptionFontSize,
                 {12, 24, 2, SettingValueText::wholePoints, {}, QStringLiteral("24 pt")});
    QList<QPair<QString, int>> families;
    for (DescriptionFontFamily family : StyleValues::allCases<DescriptionFontFamily>())
        families.append({StyleValues::displayName(family), int(family)});
    addMenuRow(QStringLiteral("Font Family"), S::descriptionFontFamily, families);
    QList<QPair<QString, int>> styles;
    for (DescriptionFontStyle style : StyleValues::allCases<DescriptionFontStyle>())
        styles.append({StyleValues::displayName(style), int(style)});
    addMenuRow(QStringLiteral("Font Style"), S::descriptionFontStyle, styles);
    finishRows();
}
