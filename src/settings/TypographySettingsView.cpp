#include "settings/TypographySettingsView.h"

#include "settings/DiagramStyleSettings.h"
#include "settings/SettingValueText.h"

#include <QComboBox>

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
    // Each family's item is written in the face that draws it.
    if (auto *menu = findChild<QComboBox *>(DiagramStyleSettings::key(S::descriptionFontFamily)))
        for (int i = 0; i < menu->count(); ++i) {
            QFont face = menu->font();
            face.setFamilies({StyleValues::drawnFace(DescriptionFontFamily(menu->itemData(i).toInt()))});
            menu->setItemData(i, face, Qt::FontRole);
        }
    QList<QPair<QString, int>> styles;
    for (DescriptionFontStyle style : StyleValues::allCases<DescriptionFontStyle>())
        styles.append({StyleValues::displayName(style), int(style)});
    addMenuRow(QStringLiteral("Font Style"), S::descriptionFontStyle, styles);
    finishRows();
}
