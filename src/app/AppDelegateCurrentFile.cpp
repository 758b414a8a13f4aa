// The delegate's current file: what the one road to it (CurrentFileKeeper) is asked through the
// delegate, and messages in the window.
#include "app/AppDelegate.h"

#include "app/CurrentFileHostAdapter.h"
#include "documents/CurrentFileKeeper.h"
#include "platform/ConsoleLog.h"
#include "webbridge/EditorKeyLedger.h"

bool AppDelegate::unsavedTextBaseChanged(const QString &path, const std::optional<FileDiskState> &readState)
{
    return m_currentFile->unsavedTextBaseChanged(path, readState);
}

void AppDelegate::currentFileChangedOnDisk(const QString &path)
{
    m_currentFile->currentFileChangedOnDisk(path);
}

bool AppDelegate::openDocumentAtPath(const QString &path)
{
    return m_currentFile->openDocumentAtPath(path);
}

bool AppDelegate::answerEditorPageRequest()
{
    return m_currentFile->answerEditorPageRequest();
}

bool AppDelegate::hasUnsavedText(const QString &path) const
{
    return m_currentFile->hasUnsavedText(path);
}

bool AppDelegate::isGoneWithUnsavedText(const QString &path) const
{
    return m_currentFile->isGoneWithUnsavedText(path);
}

void AppDelegate::writeRecoveryCopyNow()
{
    m_currentFile->writeRecoveryCopyNow();
}

bool AppDelegate::isCurrentDocumentModified() const
{
    return m_currentFile->isCurrentDocumentModified();
}

void AppDelegate::recordUntitledEdit(const QString &text)
{
    m_currentFile->recordUntitledEdit(text);
}

bool AppDelegate::restoreUntitledDocument()
{
    return m_currentFile->restoreUntitledDocument();
}

void AppDelegate::reviewUntitledProposal(const QString &before, const QString &after)
{
    m_currentFile->reviewUntitledProposal(before, after);
}

std::optional<QString> AppDelegate::untitledReviewedAgainst() const
{
    return m_currentFile->untitledReviewedAgainst();
}

void AppDelegate::endUntitledReview(const std::optional<QString> &accepted)
{
    m_currentFile->endUntitledReview(accepted);
}

QString AppDelegate::beginEditorSession(const std::optional<QString> &path)
{
    return CurrentFileHostAdapter::sessionScript(m_currentFile->beginEditorSession(path));
}

bool AppDelegate::isEarlierSession(const std::optional<int> &session) const
{
    return m_currentFile->isEarlierSession(session);
}

std::optional<std::optional<QString>> AppDelegate::documentOfEarlierSession(const std::optional<int> &session) const
{
    return m_currentFile->documentOfEarlierSession(session);
}

bool AppDelegate::keepEditOfEarlierSession(const std::optional<int> &session, const QString &content)
{
    return m_currentFile->keepEditOfEarlierSession(session, content);
}

void AppDelegate::currentFileCouldNotBeShown(const QString &path, const QString &reason)
{
    m_currentFile->currentFileCouldNotBeShown(path, reason);
}

void AppDelegate::openNewlyCreatedFile(const QString &path)
{
    m_currentFile->openNewlyCreatedFile(path);
}

QMap<QString, QString> AppDelegate::writeRecoveryCopyOnQuit()
{
    // Keys typed just before the quit are in the copy; when the page does not hand them over in
    // time, the quit asks as for a copy that could not be written.
    const bool settled = settleEditorKeys();
    QMap<QString, QString> unkept = m_currentFile->writeRecoveryCopyOnQuit();
    if (!settled)
        unkept.insert(currentFilePath().value_or(QString()),
                      QStringLiteral("the editor did not hand over the last keys typed in time"));
    return unkept;
}

bool AppDelegate::settleEditorKeys()
{
    // The wait lets other events through: a file handed over meanwhile opens after the step that
    // waits, never inside it (it would take the place of the document the step was asked for).
    const std::shared_ptr<void> hold = m_currentFile->holdHandedOverFiles();
    return m_editorKeys->settle();
}

void AppDelegate::showNotice(const QString &message)
{
    consoleLog(QStringLiteral("ℹ️ ") + message);
    emit noticeRequested(message, false);
}

void AppDelegate::showLastingNotice(const QString &message)
{
    consoleLog(QStringLiteral("ℹ️ ") + message);
    emit noticeRequested(message, false, true);
}

void AppDelegate::reportFailure(const QString &message)
{
    consoleLog(QStringLiteral("❌ ") + message);
    emit noticeRequested(message, true);
}

MSDDocument::ModifiedMarker AppDelegate::documentModifiedMarker()
{
    return m_currentFile->documentModifiedMarker();
}
