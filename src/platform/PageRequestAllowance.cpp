#include "platform/PageRequestAllowance.h"

#include "platform/ConsoleLog.h"

#include <utility>

PageRequestAllowance::PageRequestAllowance(QString page) : m_page(std::move(page)) {}

void PageRequestAllowance::startWindowIfDue()
{
    if (m_window.isValid() && m_window.elapsed() < windowMs)
        return;
    // A flood is over once a whole window passed without a refusal: the window before had none,
    // or no request came for a window's time.
    if (!m_window.isValid() || !m_refusedInWindow || m_window.elapsed() >= 2 * windowMs)
        m_floodSaid = false;
    m_window.start();
    m_used = 0;
    m_refusedInWindow = false;
}

bool PageRequestAllowance::admit()
{
    startWindowIfDue();
    if (m_used < unitsPerWindow) {
        ++m_used;
        return true;
    }
    m_refusedInWindow = true;
    if (!std::exchange(m_floodSaid, true))
        consoleLog(QStringLiteral("🚫 ") + m_page + QStringLiteral(" sends requests faster than they are taken (")
                   + QString::number(unitsPerWindow)
                   + QStringLiteral(" a second): the rest are refused until it slows down"));
    return false;
}

void PageRequestAllowance::chargeFiles(qsizetype files)
{
    startWindowIfDue();
    m_used += files / filesPerUnit;
}
