/*
 * Keeps a copy of the editor page's text as the page posts it. `take` accepts either a whole text
 * (numbered, or a bare string without a number) or a change against the text held. `textNumbered`
 * gives the copy back only for a matching number. A change that does not match the held number,
 * length or range empties the copy, so nothing is held until a whole text comes again.
 */
#include "webbridge/EditorTextMirror.h"

#include <QJsonObject>
#include <cmath>

namespace {

// A whole number a JSON value holds exactly, else none.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Past 2^53−1 a double cannot hold every whole number, so a larger value may not be the number
    // the page sent.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740991.0)
        return std::nullopt;
    return qint64(d);
}

} // namespace

EditorTextMirror::Outcome EditorTextMirror::take(const QJsonValue &body)
{
    if (body.isString()) {
        m_text = body.toString();
        m_number = 0;
        return Outcome::Held;
    }
    if (!body.isObject())
        return Outcome::Ignored;
    const QJsonObject object = body.toObject();
    const std::optional<qint64> number = wholeNumber(object.value(QStringLiteral("text")));
    // Zero means "no number" in m_number, so a post must carry a positive number.
    if (!number || *number <= 0)
        return Outcome::Ignored;
    const QJsonValue content = object.value(QStringLiteral("content"));
    if (content.isString()) {
        m_text = content.toString();
        m_number = *number;
        return Outcome::Held;
    }
    const std::optional<qint64> base = wholeNumber(object.value(QStringLiteral("base")));
    const std::optional<qint64> length = wholeNumber(object.value(QStringLiteral("length")));
    const std::optional<qint64> start = wholeNumber(object.value(QStringLiteral("start")));
    const std::optional<qint64> removed = wholeNumber(object.value(QStringLiteral("removed")));
    const QJsonValue inserted = object.value(QStringLiteral("inserted"));
    if (!base || !length || !start || !removed || !inserted.isString())
        return Outcome::Ignored;
    // A bare-string text (number 0) takes no change. Example: held "abc" numbered 5, change base
    // 5, length 3, start 1, removed 1, inserted "XY" gives "aXYc". The test compares removed with
    // length−start rather than adding, so no sum can overflow.
    const bool fits = m_text && m_number != 0 && *base == m_number && *length == m_text->size() && *start >= 0
                      && *removed >= 0 && *start <= *length && *removed <= *length - *start;
    if (!fits) {
        clear();
        return Outcome::Refused;
    }
    m_text->replace(*start, *removed, inserted.toString());
    m_number = *number;
    return Outcome::Held;
}

std::optional<QString> EditorTextMirror::textNumbered(qint64 number) const
{
    // An unnumbered text never matches, not even for 0.
    if (!m_text || m_number == 0 || number != m_number)
        return std::nullopt;
    return m_text;
}

void EditorTextMirror::clear()
{
    m_text.reset();
    m_number = 0;
}
