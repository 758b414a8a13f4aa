#pragma once

// Holds a page's process (SIGSTOP) from construction until release() or the end of the scope,
// so a suite can press keys and ask for steps while the page lags behind, whatever the
// machine's speed.
#include "platform/WebView.h"
#include "webbridge/EditorKeyLedger.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <csignal>
#include <memory>
#include <utility>

class HeldPage
{
public:
    explicit HeldPage(WebView *view) : m_pid(pid_t(view->page()->renderProcessPid()))
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~HeldPage() { release(); }
    HeldPage(const HeldPage &) = delete;
    HeldPage &operator=(const HeldPage &) = delete;
    bool holding() const { return m_pid > 0; }
    void release()
    {
        if (m_pid > 0)
            ::kill(std::exchange(m_pid, 0), SIGCONT);
    }
    // Lets the page go once the step under test has begun waiting (timers run only then); the
    // step then waits as long as a loaded machine may need for the page to catch up.
    void releaseOnceWaited(EditorKeyLedger *keys)
    {
        keys->setTimeoutMs(120000);
        auto pid = std::make_shared<pid_t>(std::exchange(m_pid, 0));
        QTimer::singleShot(300, qApp, [pid]() { ::kill(*pid, SIGCONT); });
    }

private:
    pid_t m_pid;
};
