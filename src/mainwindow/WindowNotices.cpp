#include "mainwindow/WindowNotices.h"
#include "platform/OutsideText.h"

#include "accounts/AuthManager.h"
#include "accounts/SignInSheet.h"
#include "accounts/UserAccountView.h"
#include "assistant/SpeechManager.h"
#include "documents/FileDisplayName.h"
#include "mainwindow/MainWindowHost.h"
#include "mainwindow/ToastView.h"
#include "platform/ConsoleLog.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <utility>

WindowNotices::WindowNotices(QMainWindow *window, MainWindowHost *host, NoticeSource *notices)
    : QObject(window), m_window(window), m_host(host)
{
    if (notices)
        m_toasts = new ToastView(notices, window);
    if (host) {
        connect(host, &MainWindowHost::titleInputsChanged, this, &WindowNotices::updateTitle);
        updateTitle();
        // A settings file or a folder tree that could not be read was kept aside; the user hears
        // of it once. Settings set back stay said until the user closes the notice: on a busy
        // machine a notice of a few seconds may pass before the window is drawn.
        QPointer<MainWindowHost> weak(host);
        if (const std::optional<QString> problem = host->takePreferencesLoadProblem())
            QTimer::singleShot(0, window, [weak, text = *problem]() {
                if (weak)
                    weak->reportLastingFailure(text);
            });
        if (const std::optional<QString> problem = host->virtualFolderLoadProblem())
            QTimer::singleShot(0, window, [weak, text = *problem]() {
                if (weak)
                    weak->reportFailure(text);
            });
    }
    // Sign-ins that complete from an incoming link report their failure here.
    if (AuthManager *auth = AuthManager::shared()) {
        connect(auth, &AuthManager::signInFailed, this, [this, window](const QString &message) {
            // Links come from outside, as many as anyone sends: one box says the latest failure.
            if (m_signInFailure) {
                m_signInFailure->setText(message);
                return;
            }
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Sign-in"), message, QMessageBox::Ok, window);
            // The message may carry a server's or a link's words.
            OutsideText::showPlain(box);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            m_signInFailure = box;
            box->open();
        });
        // A sign-out that left the session in the keyring is said too.
        connect(auth, &AuthManager::signOutIncomplete, window, [window](const QString &message) {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Sign-out"), message, QMessageBox::Ok, window);
            OutsideText::showPlain(box); // the keyring's own words
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        });
    }
}

void WindowNotices::updateTitle()
{
    if (!m_host)
        return;
    // The title is the current file's name ("untitled" without one) with the modified mark;
    // when another known file has the same name, its folder is added.
    const std::optional<QString> path = m_host->currentFilePath();
    m_window->setWindowFilePath(path.value_or(QString()));
    // A name holding line breaks, other control characters or bidirectional controls is shown
    // on one line, escaped as the log writes it. A "[*]" of the name is shown as written: the
    // title's own "[*]" alone stands for the modified mark.
    const QString name = path ? OutsideText::name(FileDisplayName::of(*path, m_host->knownFilePaths()))
                              : QStringLiteral("untitled");
    m_window->setWindowTitle(OutsideText::windowTitle(name) + QStringLiteral("[*]"));
    const bool modified = m_host->isCurrentDocumentModified();
    m_window->setWindowModified(modified);
    const QString shown = name + (modified ? QStringLiteral("*") : QString());
    if (shown != std::exchange(m_titleShown, shown))
        consoleLog(QStringLiteral("🪟 Window title: ") + shown);
}

void WindowNotices::reportDictationFailures(SpeechManager *speech)
{
    connect(speech, &SpeechManager::failed, m_window, [host = m_host](const QString &message) {
        if (host)
            host->reportFailure(message);
    });
}

bool WindowNotices::showSignInSheet() const
{
    return !m_signInSheet.isNull();
}

bool WindowNotices::showUserAccountSheet() const
{
    return !m_userAccountSheet.isNull();
}

SignInSheet *WindowNotices::signInSheet() const
{
    return m_signInSheet;
}

UserAccountView *WindowNotices::userAccountSheet() const
{
    return m_userAccountSheet;
}

void WindowNotices::setShowSignInSheet(bool show)
{
    if (!show) {
        if (m_signInSheet)
            m_signInSheet->close();
        return;
    }
    if (m_signInSheet)
        return;
    m_signInSheet = new SignInSheet(AuthManager::shared(), m_window);
    m_signInSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_signInSheet->open();
}

void WindowNotices::setShowUserAccountSheet(bool show)
{
    if (!show) {
        if (m_userAccountSheet)
            m_userAccountSheet->close();
        return;
    }
    if (m_userAccountSheet)
        return;
    m_userAccountSheet = new UserAccountView(AuthManager::shared(), m_window);
    m_userAccountSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_userAccountSheet->open();
}
