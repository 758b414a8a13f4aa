/*
 * Adds the Typography rows and ties the two font menus to their faces. Family items are drawn in
 * the face that stands for them. Style items name the face that draws each weight, first for the
 * family stored when the view is built and again each time the family menu changes.
 */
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
            // A copy of the menu's font with only the families replaced, so size and weight stay
            // as the menu has them.
            QFont face = menu->font();
            face.setFamilies({StyleValues::drawnFace(DescriptionFontFamily(menu->itemData(i).toInt()))});
            menu->setItemData(i, face, Qt::FontRole);
        }
    // Read once while the style items are built, so they match the stored family at that moment.
    const auto family = [values]() { return DescriptionFontFamily(values->value(S::descriptionFontFamily).toInt()); };
    QList<QPair<QString, int>> styles;
    for (DescriptionFontStyle style : StyleValues::allCases<DescriptionFontStyle>())
        styles.append({StyleValues::displayName(style, family()), int(style)});
    addMenuRow(QStringLiteral("Font Style"), S::descriptionFontStyle, styles);
    // The style items say the face that draws them in the family chosen.
    auto *familyMenu = findChild<QComboBox *>(DiagramStyleSettings::key(S::descriptionFontFamily));
    auto *styleMenu = findChild<QComboBox *>(DiagramStyleSettings::key(S::descriptionFontStyle));
    if (familyMenu && styleMenu)
        connect(familyMenu, &QComboBox::currentIndexChanged, styleMenu, [styleMenu, familyMenu]() {
            const auto chosen = DescriptionFontFamily(familyMenu->currentData().toInt());
            for (int i = 0; i < styleMenu->count(); ++i)
                styleMenu->setItemText(i, StyleValues::displayName(DescriptionFontStyle(styleMenu->itemData(i).toInt()), chosen));
        });
    finishRows();
}
