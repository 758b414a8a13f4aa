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
    explicit HeldPage(WebView *view)
        : m_pid(pid_t(view->page()->renderProcessPid())), m_ended(std::make_shared<bool>(false))
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
        // Only an end told as normal: a page that crashes, or a process killed, still fails the row.
        m_watch = QObject::connect(view->page(), &QWebEnginePage::renderProcessTerminated,
                                   [ended = m_ended](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                                       if (status == QWebEnginePage::NormalTerminationStatus)
                                           *ended = true;
                                   });
    }
    ~HeldPage()
    {
        QObject::disconnect(m_watch);
        release();
    }
    // The page's process ended normally since it was held, not by the suite's hand. The engine has
    // been seen to end a held page's process on its own on a heavily loaded machine (told as a
    // normal end with exit code 1 while the process was still stopped); the keys handed to it are
    // gone with it, as the app then says.
    bool endedMeanwhile() const { return *m_ended; }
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
    std::shared_ptr<bool> m_ended;
    QMetaObject::Connection m_watch;
};

// A row about where keys typed into a held page went proves nothing once the engine has ended
// that page's process on its own: it is skipped, saying so.
#define SKIP_IF_ENDED_WHILE_HELD(held)                                                                       \
    do {                                                                                                     \
        if ((held).endedMeanwhile())                                                                         \
            QSKIP("The engine ended the held page's process on its own; the keys went with it");           \
    } while (false)
