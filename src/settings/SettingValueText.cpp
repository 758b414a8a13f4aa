#include "settings/SettingValueText.h"

#include <cmath>

namespace SettingValueText {

namespace {
QString whole(double value)
{
    return std::isfinite(value) ? QString::number(qlonglong(std::trunc(value))) : QStringLiteral("0");
}
} // namespace

QString wholePixels(double value)
{
    return whole(value) + QStringLiteral("px");
}

QString oneDecimalPixels(double value)
{
    if (value == 0)
        return QStringLiteral("0px");
    return QString::asprintf("%.1f", value) + QStringLiteral("px");
}

QString percent(double fraction)
{
    return whole(fraction * 100) + QStringLiteral("%");
}

QString wholePoints(double value)
{
    return whole(value) + QStringLiteral(" pt");
}

QString oneDecimalSpacedPixels(double value)
{
    return QString::asprintf("%.1f", value) + QStringLiteral(" px");
}

QString wholeSpacedPixels(double value)
{
    return whole(value) + QStringLiteral(" px");
}

} // namespace SettingValueText
