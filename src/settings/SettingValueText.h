#pragma once

#include <QString>

// The texts beside the style sliders. Whole numbers are truncated toward zero.
namespace SettingValueText {

QString wholePixels(double value);          // 12 → "12px"
QString oneDecimalPixels(double value);     // 0 → "0px", 0.5 → "0.5px", 3 → "3.0px"
QString percent(double fraction);           // 0.57 → "56%"
QString wholePoints(double value);          // 13.9 → "13 pt"
QString oneDecimalSpacedPixels(double value); // 2 → "2.0 px"
QString wholeSpacedPixels(double value);    // 8 → "8 px"

} // namespace SettingValueText
