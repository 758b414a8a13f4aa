/*
 * Adds the Signals rows in the order they are shown, each bound to one style setting through the
 * base class's row builders, and ends with finishRows once every row is in place.
 */
#include "settings/SignalsSettingsView.h"

#include "settings/SettingValueText.h"

SignalsSettingsView::SignalsSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent)
    : SettingsRowsView(values, std::move(persist), labelWidth, 16, parent)
{
    using S = StyleSetting;
    addCheckboxRow(QStringLiteral("Show numbered signals"), S::showNumberedSignals);
    // The menu items follow the allCases order, and each pairs its numbering pattern with the
    // case's integer value.
    QList<QPair<QString, int>> styles;
    for (NumberedSignalsStyle style : StyleValues::allCases<NumberedSignalsStyle>())
        styles.append({StyleValues::displayName(style), int(style)});
    addMenuRow(QStringLiteral("Numbered Signals Style"), S::numberedSignalsStyle, styles);
    addDivider();
    addColorRow(QStringLiteral("Arrowhead Color"), S::signalArrowheadColor);
    addColorRow(QStringLiteral("Signal Line Color"), S::signalLineColor);
    addSliderRow(QStringLiteral("Signal Line Thickness"), S::signalLineThickness,
                 {1, 4, 0.5, SettingValueText::oneDecimalSpacedPixels, {}, QStringLiteral("4 px"), 40});
    addSliderRow(QStringLiteral("Arrowhead Size"), S::signalArrowheadSize,
                 {4, 20, 1, SettingValueText::wholeSpacedPixels, {}, QStringLiteral("20 px"), 40});
    finishRows();
}
