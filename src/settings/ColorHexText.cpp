#include "settings/ColorHexText.h"

#include <algorithm>
#include <cmath>

namespace {

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// The hexadecimal number at the start of the text, after an optional "0x"; none when no
// digit is there. Reading stops at the first character that is no digit.
std::optional<quint64> leadingHexNumber(const QString &text)
{
    qsizetype i = 0;
    if (text.size() > 2 && text.at(0) == QLatin1Char('0')
        && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X')) && hexDigit(text.at(2)) >= 0)
        i = 2;
    if (i >= text.size() || hexDigit(text.at(i)) < 0)
        return std::nullopt;
    quint64 number = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        number = (number << 4) | quint64(digit);
    }
    return number;
}

int byteOf(double component)
{
    return std::clamp(int(std::round(component * 255.0)), 0, 255);
}

} // namespace

std::optional<QColor> colorFromHexString(const QString &text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('#'));
    const qsizetype length = digits.size();
    const std::optional<quint64> number = leadingHexNumber(digits);
    if (!number)
        return std::nullopt;
    const quint64 n = *number;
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
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return std::nullopt;
    return QStringLiteral("#%1%2%3%4")
        .arg(byteOf(srgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(srgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(srgb.blueF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(srgb.alphaF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}
