/*
 * Answers the main window's questions and runs its commands by passing each one to the
 * AppDelegate, which is held through a QPointer. Once that delegate is destroyed, queries return
 * nullopt, an empty list or false, and commands do nothing. The constructor makes the window
 * retitle itself: it forwards five delegate signals to titleInputsChanged. Only populateMenuBar
 * works without the delegate.
 */
#include "app/WindowServices.h"

#include "app/AppDelegate.h"
#include "app/MenuManager.h"

// With a null delegate nothing is connected, so titleInputsChanged is never emitted from here and
// the title is never refreshed.
WindowServices::WindowServices(AppDelegate *delegate, QObject *parent) : MainWindowHost(parent), m_delegate(delegate)
{
    if (!delegate)
        return;
    // The title shows the current file's name (told apart from the known files of the same
    // name) and its modified mark.
    for (auto signal : {&AppDelegate::currentFilePathChanged, &AppDelegate::recentFilesChanged,
                        &AppDelegate::virtualFoldersChanged, &AppDelegate::modifiedFilesChanged,
                        &AppDelegate::untitledTextChanged})
        connect(delegate, signal, this, &MainWindowHost::titleInputsChanged);
}

std::optional<QString> WindowServices::currentFilePath() const
{
    return m_delegate ? m_delegate->currentFilePath() : std::nullopt;
}

QStringList WindowServices::knownFilePaths() const
{
    // Recent files come first, then every virtual folder's files; a path found in both appears
    // twice.
    return m_delegate ? m_delegate->recentFiles() + m_delegate->allVirtualFolderFilePaths() : QStringList();
}

bool WindowServices::isCurrentDocumentModified() const
{
    return m_delegate && m_delegate->isCurrentDocumentModified();
}

std::optional<QString> WindowServices::virtualFolderLoadProblem() const
{
    return m_delegate ? m_delegate->virtualFolderLoadProblem() : std::nullopt;
}

std::optional<QString> WindowServices::takePreferencesLoadProblem()
{
    return m_delegate ? m_delegate->takePreferencesLoadProblem() : std::nullopt;
}

void WindowServices::reportFailure(const QString &message)
{
    if (m_delegate)
        m_delegate->reportFailure(message);
}

void WindowServices::reportLastingFailure(const QString &message)
{
    if (m_delegate)
        m_delegate->reportLastingFailure(message);
}

void WindowServices::showNotice(const QString &message)
{
    if (m_delegate)
        m_delegate->showNotice(message);
}

bool WindowServices::openDocumentAtPath(const QString &path)
{
    return m_delegate && m_delegate->openDocumentAtPath(path);
}

void WindowServices::addFilesToSidebar(const QStringList &paths)
{
    if (m_delegate)
        m_delegate->addFilesToSidebar(paths);
}

void WindowServices::exportCurrentFile(const QString &format)
{
    if (m_delegate)
        m_delegate->exportCurrentFile(format);
}

void WindowServices::populateMenuBar(QMenuBar *bar)
{
    // The menu bar is built by MenuManager's static code, so it is filled even when the delegate
    // is gone.
    MenuManager::populateMenuBar(bar);
}
