/*
 * Two single-shot timers set when the recovery copy is written. Each edit restarts the quiet
 * timer, while the ceiling timer starts only when idle, so a steady burst gets a write at most
 * ceilingMs after its first edit. When the quiet timer fires it stops the ceiling, so one pause
 * emits due only once.
 */
#include "documents/RecoverySchedule.h"

#include "platform/ConsoleLog.h"

RecoverySchedule::RecoverySchedule(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietDelayMs);
    connect(&m_quiet, &QTimer::timeout, this, [this]() {
        consoleLog(QStringLiteral("💾 Debounced save: Saving recovery file after ")
                   + QString::number(quietDelayMs / 1000) + QStringLiteral("s of no changes"));
        m_ceiling.stop();
        emit due();
    });
    // Steady typing never pauses for the quiet delay: while edits keep coming, the copy is
    // written at least this often.
    m_ceiling.setSingleShot(true);
    m_ceiling.setInterval(ceilingMs);
    connect(&m_ceiling, &QTimer::timeout, this, [this]() {
        // A save or switch that stopped only the quiet timer silences this write as well. The
        // quiet timer keeps running, so with no further edit it emits due again later.
        if (!m_quiet.isActive())
            return;
        consoleLog(QStringLiteral("💾 Recovery save while typing goes on"));
        emit due();
    });
}

void RecoverySchedule::editCame()
{
    m_quiet.start();
    if (!m_ceiling.isActive())
        m_ceiling.start();
}

void RecoverySchedule::cancel()
{
    m_quiet.stop();
    m_ceiling.stop();
}

void RecoverySchedule::cancelQuietDelay()
{
    m_quiet.stop();
}
