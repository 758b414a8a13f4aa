/*
 * Converts between colour text such as "#RRGGBB" or "#RRGGBBAA" and QColor. Parsing trims spaces,
 * drops every '#', and reads exactly 6 or 8 hex digits. Formatting always writes the eight-digit,
 * upper-case form with alpha.
 */
#include "settings/ColorHexText.h"

#include <algorithm>
#include <cmath>

namespace {

int hexDigit(QChar c)
{
    // Only ASCII hex digits count; any other character gives -1.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// The hexadecimal number the whole text writes; none when any character is no digit.
std::optional<quint64> hexNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    quint64 number = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // At most eight digits reach here, which is 32 bits, so the 64-bit number cannot overflow.
        number = (number << 4) | quint64(digit);
    }
    return number;
}

int byteOf(double component)
{
    // Example: 0.5 becomes round(127.5) = 128. Components outside 0..1 are clamped to 0..255.
    return std::clamp(int(std::round(component * 255.0)), 0, 255);
}

} // namespace

std::optional<QColor> colorFromHexString(const QString &text)
{
    QString digits = text.trimmed();
    // Removes every '#', not just a leading one, so "#12#3456" is read as 123456.
    digits.remove(QLatin1Char('#'));
    const qsizetype length = digits.size();
    if (length != 6 && length != 8)
        return std::nullopt;
    const std::optional<quint64> number = hexNumber(digits);
    if (!number)
        return std::nullopt;
    const quint64 n = *number;
    // Eight digits are read as red, green, blue, alpha: "FF000080" is red with alpha 128.
    if (length == 8)
        return QColor::fromRgb(int((n >> 24) & 0xFF), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF));
    if (length == 6)
        return QColor::fromRgb(int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF));
    return std::nullopt;
}

std::optional<QString> hexStringFromColor(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    // toRgb converts colours held in other specs, such as HSV, before their components are read.
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return std::nullopt;
    // Example: opaque pure blue gives "#0000FFFF". Base-16 arg writes lower-case digits, so
    // toUpper makes them upper case.
    return QStringLiteral("#%1%2%3%4")
        .arg(byteOf(srgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(srgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(srgb.blueF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(srgb.alphaF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}
