/*
 * Bounds a page's requests with a bucket of units. admit refills it by the pause since the last
 * request, taking the shorter of the page's and the window's account of that pause. It then spends
 * one unit, and logs a refusal only when a flood starts. chargeFiles, chargeFileChange and
 * returnFileChange adjust the units of the request just admitted. They may drive the units below
 * zero, which holds off later admissions until the pause refills them.
 */
#include "platform/PageRequestAllowance.h"

#include "platform/ConsoleLog.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// How long a page keeps within its allowance before a refusal is a new flood.
constexpr qint64 quietMs = 1000;
} // namespace

PageRequestAllowance::PageRequestAllowance(QString page) : m_page(std::move(page)) {}

bool PageRequestAllowance::admit(double postedAt, int needed)
{
    return admit(postedAt, needed, QDateTime::currentMSecsSinceEpoch());
}

bool PageRequestAllowance::admit(double postedAt, int needed, qint64 now)
{
    // When the page asked: its word, but not before its previous request (a clock set back on
    // the way included) nor after the window got the request.
    const qint64 earliest = std::min(m_lastAsked, now);
    qint64 asked = now;
    // A NaN or future postedAt is ignored. For example, lastAsked 1000, now 1500 and postedAt 900
    // give asked 1000.
    if (std::isfinite(postedAt) && postedAt < double(now))
        asked = std::max(earliest, qint64(postedAt));
    if (m_lastAsked >= 0) {
        // For example, asked 50 ms after the last request but taken 10 ms after it: the pause is
        // 10 ms, which adds 1 unit at 100 a second, capped at 100.
        const qint64 pause = std::max<qint64>(0, std::min(asked - m_lastAsked, now - m_lastTaken));
        m_units = std::min<double>(burstUnits, m_units + double(pause) * unitsPerSecond / 1000.0);
    }
    m_lastAsked = asked;
    m_lastTaken = now;
    // needed is what must remain, but only one unit is spent here; the rest of a file's worth
    // comes from chargeFileChange.
    if (m_units >= std::max(needed, 1)) {
        m_units -= 1;
        return true;
    }
    const bool newFlood = m_refusedAsked < 0
                          || std::min(asked - m_refusedAsked, now - m_refusedTaken) >= quietMs;
    m_refusedAsked = asked;
    m_refusedTaken = now;
    if (newFlood)
        consoleLog(QStringLiteral("🚫 ") + m_page + QStringLiteral(" sends requests faster than they are taken (")
                   + QString::number(unitsPerSecond) + QStringLiteral(" a second, a file made or opened counting as ")
                   + QString::number(fileChangeUnits)
                   + QStringLiteral("): the rest are refused until it slows down"));
    return false;
}

void PageRequestAllowance::chargeFiles(qsizetype files)
{
    m_units -= double(std::min<qsizetype>(files / filesPerUnit, mostListingUnits - 1));
}

void PageRequestAllowance::chargeFileChange()
{
    m_units -= fileChangeUnits - 1;
}

void PageRequestAllowance::returnFileChange()
{
    m_units = std::min<double>(burstUnits, m_units + fileChangeUnits - 1);
}

QString PageRequestAllowance::refusal(int needed)
{
    if (needed >= fileChangeUnits)
        return QStringLiteral("Too many files made or opened: the page may make or open %1 a second; ask again in a moment")
            .arg(unitsPerSecond / fileChangeUnits);
    return QStringLiteral("Too many requests: the page asks faster than the application answers; ask again in a moment");
}
