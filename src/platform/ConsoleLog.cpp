#include "platform/ConsoleLog.h"

#include <QTime>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<qint64> lineCounter{0};
}

QString consoleLogTimeText(int hour, int minute, int second, int millisecond)
{
    return QString::asprintf("%02d:%02d:%02d:%02d", hour, minute, second, millisecond);
}

QString consoleLogLine(qint64 number, const QString &timeText, const QString &category,
                       const QString &message)
{
    return QString::number(number) + QStringLiteral(". [") + timeText + QStringLiteral("] [")
           + category + QStringLiteral("] : ") + message;
}

void consoleLog(const QString &message, const QString &category)
{
    // The increment is the only serialised step; numbers are unique and gap-free.
    const qint64 number = ++lineCounter;
    const QTime now = QTime::currentTime();
    const QString line = consoleLogLine(
        number, consoleLogTimeText(now.hour(), now.minute(), now.second(), now.msec()), category,
        message);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
