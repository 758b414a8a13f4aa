/*
 * Formats numbered, time-stamped console lines and writes them to standard output. When a
 * PageLogLimiter is active, consoleLog hands the message to it instead. Otherwise it takes the
 * next number from a shared atomic counter and stamps the local time. It then builds the line
 * through consoleLogLine, which escapes and caps the category and the message with logSafeText,
 * and writes the line as UTF-8 with a line feed, flushing every time.
 */
#include "platform/ConsoleLog.h"

#include "platform/OutsideText.h"
#include "platform/PageLogLimiter.h"

#include <QTime>
#include <atomic>
#include <cstdio>

namespace {
// Shared by every thread; it starts at 0, so the first line printed is numbered 1.
std::atomic<qint64> lineCounter{0};
}

QString consoleLogTimeText(int hour, int minute, int second, int millisecond)
{
    // Milliseconds are padded to two digits only: 7 ms prints as "07", 123 ms as "123".
    return QString::asprintf("%02d:%02d:%02d:%02d", hour, minute, second, millisecond);
}

QString logSafeText(const QString &text, qsizetype maxLength)
{
    qsizetype keep = qMin(text.size(), qMax<qsizetype>(maxLength, 0));
    // A negative maxLength keeps nothing. When the cut would split a surrogate pair, one unit
    // fewer is kept and the dropped count grows by one.
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep; // never half a character
    QString out;
    out.reserve(keep + 32);
    for (qsizetype i = 0; i < keep; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029
                 || OutsideText::isBidiControl(c))
            out += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QChar(c);
    }
    // The count is text.size() - keep in UTF-16 units: a 2500-unit message at the default cap
    // gives "… (500 more characters)".
    if (keep < text.size())
        out += QStringLiteral("… (%1 more characters)").arg(text.size() - keep);
    return out;
}

QString consoleLogLine(qint64 number, const QString &timeText, const QString &category,
                       const QString &message)
{
    // The category is capped at 100 units and the message at the default kMaxLogMessageLength.
    return QString::number(number) + QStringLiteral(". [") + timeText + QStringLiteral("] [")
           + logSafeText(category, 100) + QStringLiteral("] : ") + logSafeText(message);
}

void consoleLog(const QString &message, const QString &category)
{
    // Written while a page's message is handled: at that page's rate.
    if (PageLogLimiter *limiter = PageLogLimiter::active()) {
        // The limiter decides whether and how the message is written; nothing is printed or
        // numbered here.
        limiter->log(message, category);
        return;
    }
    // The increment is the only serialised step; numbers are unique and gap-free.
    const qint64 number = ++lineCounter;
    const QTime now = QTime::currentTime();
    const QString line = consoleLogLine(
        number, consoleLogTimeText(now.hour(), now.minute(), now.second(), now.msec()), category,
        message);
    const QByteArray bytes = line.toUtf8() + '\n';
    // The whole line is written in one call and flushed, so it reaches standard output without
    // waiting for a buffer to fill.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
