/*
 * Rate-limits console lines: log writes up to the allowance in each one-second window and counts
 * the rest. The next window's first line or a single-shot timer reports the count. Scope makes a
 * limiter the active one on this thread. The writing flag hides that limiter while one writes.
 */
#include "platform/PageLogLimiter.h"

#include "platform/ConsoleLog.h"

#include <QPointer>
#include <utility>

namespace {
thread_local QPointer<PageLogLimiter> activeLimiter;
thread_local bool writing = false;
}

PageLogLimiter::Scope::Scope(PageLogLimiter &limiter) : m_previous(activeLimiter)
{
    activeLimiter = &limiter;
}

PageLogLimiter::Scope::~Scope()
{
    activeLimiter = m_previous;
}

PageLogLimiter *PageLogLimiter::active()
{
    // Null while a limiter writes its own line, so nothing asking during that write finds a
    // limiter to count against.
    return writing ? nullptr : activeLimiter.data();
}

PageLogLimiter::PageLogLimiter(QObject *parent) : QObject(parent)
{
    m_report.setSingleShot(true);
    // Never before the window's end: a line coming right after the report starts a new window.
    m_report.setTimerType(Qt::PreciseTimer);
    connect(&m_report, &QTimer::timeout, this, &PageLogLimiter::reportDropped);
}

void PageLogLimiter::log(const QString &text, const QString &category)
{
    if (!m_window.isValid() || m_window.elapsed() >= windowMs) {
        // A new window: what the last one dropped is said first, so the lines keep their order.
        reportDropped();
        m_window.start();
        m_written = 0;
    }
    if (m_written < linesPerWindow) {
        ++m_written;
        const bool wasWriting = std::exchange(writing, true);
        consoleLog(text, category);
        writing = wasWriting;
        return;
    }
    ++m_dropped;
    m_droppedCategory = category;
    if (!m_report.isActive())
        m_report.start(int(qMax<qint64>(0, windowMs - m_window.elapsed())));
}

void PageLogLimiter::reportDropped()
{
    m_report.stop();
    if (m_dropped == 0)
        return;
    const bool wasWriting = std::exchange(writing, true);
    consoleLog(QStringLiteral("⚠️ Dropped %1 console lines of this page (more than %2 a second)")
                   .arg(m_dropped)
                   .arg(linesPerWindow * 1000 / windowMs),
               m_droppedCategory);
    writing = wasWriting;
    m_dropped = 0;
}
