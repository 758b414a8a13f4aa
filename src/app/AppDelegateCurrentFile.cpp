// The delegate's current file: what the one road to it (CurrentFileKeeper) is asked through the
// delegate, and messages in the window.
#include "app/AppDelegate.h"

#include "app/CurrentFileHostAdapter.h"
#include "documents/CurrentFileKeeper.h"
#include "mainwindow/ToastView.h"
#include "platform/ConsoleLog.h"
#include "webbridge/DiagramContentRelay.h"
#include "webbridge/EditorKeyLedger.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/ZoomManager.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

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

void AppDelegate::whenFilesMayOpen(QObject *owner, std::function<void()> open, const QString &what)
{
    m_currentFile->whenFilesMayOpen(
        [owner = QPointer<QObject>(owner), open = std::move(open)]() {
            if (owner)
                open();
        },
        what);
}

QMap<QString, QString> AppDelegate::writeRecoveryCopyOnQuit()
{
    // Keys typed just before the quit are in the copy; when the page does not hand them over in
    // time, the quit asks as for a copy that could not be written, naming the documents those
    // keys were typed into (each key carries its own: the document shown now may be another).
    const std::optional<QString> shownAsQuitBegan = currentFilePath();
    const bool settled = settleEditorKeys();
    QMap<QString, QString> unkept = m_currentFile->writeRecoveryCopyOnQuit();
    if (settled)
        return unkept;
    const QString reason = QStringLiteral("the editor did not hand over the last keys typed in time");
    const EditorKeyLedger::KeysNotTaken keys = m_editorKeys->keysNotTaken();
    std::vector<std::optional<EditorSessions::Owner>> owners;
    for (const qint64 key : keys.handed)
        owners.push_back(m_currentFile->documentOfKey(key));
    for (const int session : keys.heldSessions)
        owners.push_back(m_currentFile->documentOfSession(session));
    for (const std::optional<EditorSessions::Owner> &owner : owners)
        // A document no longer remembered is named as the document shown when the quit began.
        unkept.insert((owner ? owner->path : shownAsQuitBegan).value_or(QString()), reason);
    if (owners.empty())
        unkept.insert(shownAsQuitBegan.value_or(QString()), reason);
    return unkept;
}

bool AppDelegate::settleEditorKeys(bool dialogNext)
{
    // The wait lets other events through: a file handed over meanwhile opens after the step that
    // waits, never inside it (it would take the place of the document the step was asked for).
    const std::shared_ptr<void> hold = m_currentFile->holdHandedOverFiles();
    return m_editorKeys->settle(dialogNext ? EditorKeyLedger::Meanwhile::BeforeDialog : EditorKeyLedger::Meanwhile::AfterStep);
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

void AppDelegate::reportLastingFailure(const QString &message)
{
    consoleLog(QStringLiteral("❌ ") + message);
    emit noticeRequested(message, true, true);
}

void AppDelegate::showUnsavedTextNotice(const QString &message, const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_unsavedTextNotices.insert(message, {absolute, modifiedFiles().contains(absolute)});
    showNotice(message);
}

void AppDelegate::showTextRestoredNotice(const QString &message, const QString &path)
{
    // One restored file, one notice: the one of the start names it already (a file shown
    // before the start has named them waits for it).
    if (m_keptTextNoticeDue) {
        m_restoredNoticesWaiting.append({message, path});
        return;
    }
    if (m_keptTextNoticeNames.contains(QFileInfo(path).absoluteFilePath()) || m_keptTextNoticeNames.contains(path))
        return;
    showUnsavedTextNotice(message, path);
}

void AppDelegate::withdrawSettledUnsavedTextNotices()
{
    const QSet<QString> modified = modifiedFiles();
    for (auto it = m_unsavedTextNotices.begin(); it != m_unsavedTextNotices.end();) {
        if (modified.contains(it->path)) {
            it->seenUnsaved = true;
            ++it;
        } else if (it->seenUnsaved) {
            // Saved, or its changes undone: what the message says no longer holds.
            const QString message = it.key();
            it = m_unsavedTextNotices.erase(it);
            emit noticeWithdrawn(message);
        } else {
            ++it;
        }
    }
}

MSDDocument::ModifiedMarker AppDelegate::documentModifiedMarker()
{
    return m_currentFile->documentModifiedMarker();
}

// ---------------------------------------------------------------------------------------------
// A page whose process ended

QString AppDelegate::shownDocumentName(const std::optional<QString> &path)
{
    return path ? QStringLiteral("“") + QFileInfo(*path).fileName() + QStringLiteral("”")
                : QStringLiteral("the untitled document");
}

QString AppDelegate::typedIntoName(const std::optional<EditorSessions::Owner> &owner)
{
    return owner ? shownDocumentName(owner->path) : QStringLiteral("the document left");
}

namespace {

bool isDiagramPage(WebView *view)
{
    const auto *page = qobject_cast<LocalHTMLWebView *>(view);
    return page && page->pageKind() == LocalHTMLWebView::PageKind::Diagram;
}

} // namespace

void AppDelegate::pageProcessEnded(bool editor)
{
    if (editor) {
        // What the page showed is gone; the text held here is kept and shown again once it is back.
        m_currentFile->editorPageGone();
        // Ending again before it is back is the same trouble: the window has said so already.
        if (!m_editorEndedTold)
            m_editorEndedUntold = true;
    } else {
        if (!diagramComesBack())
            return;
        if (!m_diagramEndedTold)
            m_diagramEndedUntold = true;
    }
    // Pages that share a process end together: the window tells of them once.
    QTimer::singleShot(0, this, [self = QPointer<AppDelegate>(this)]() {
        if (self)
            self->tellPagesEnded();
    });
}

void AppDelegate::tellPagesEnded()
{
    if (!(m_editorEndedUntold || m_diagramEndedUntold))
        return;
    // A step that waits for the editor's keys (a switch, a hand-over, a proposal for another
    // file) may be about to show another document: the pages come back with its text, so the
    // window names it once that step has gone on.
    if (m_editorKeys->isWaiting()) {
        m_editorKeys->afterWait([self = QPointer<AppDelegate>(this)]() {
            if (self)
                self->tellPagesEnded();
        });
        return;
    }
    const QString name = shownDocumentName(currentFilePath());
    // A page left after ending each time it loaded says so itself: it is not loaded again.
    const auto left = [](WebView *view) {
        const auto *page = qobject_cast<LocalHTMLWebView *>(view);
        return page && page->isLeftAfterEnding();
    };
    const bool editorEnded = std::exchange(m_editorEndedUntold, false) && !left(m_sidebarWebView);
    const bool diagramEnded = std::exchange(m_diagramEndedUntold, false) && !left(m_indexWebView);
    if (!editorEnded && !diagramEnded)
        return;
    // Both pages ending at once may be reported a moment apart: while the page told of first is
    // not back, the notice that told of it names both.
    const bool earlier = !m_pageEndNotice.isEmpty() && !m_pageEndNoticeShown.hasExpired()
                         && (m_editorEndedTold || m_diagramEndedTold);
    const bool editorTold = editorEnded || (earlier && m_editorEndedTold);
    const bool diagramTold = diagramEnded || (earlier && m_diagramEndedTold);
    // A page already back by now (the notice waited for a step) is told of, not awaited: a later
    // end is another trouble with a notice of its own.
    const auto back = [](WebView *view) { return view && view->isPageLoaded() && !view->isPageProcessGone(); };
    m_editorEndedTold = m_editorEndedTold || (editorEnded && !back(m_sidebarWebView));
    m_diagramEndedTold = m_diagramEndedTold || (diagramEnded && !back(m_indexWebView));
    // Only text not saved is kept in a recovery copy.
    const bool unsaved = m_currentFile->shownDocumentIsUnsaved();
    const QString what = editorTold && diagramTold ? QStringLiteral("The editor and the diagram")
                         : editorTold              ? QStringLiteral("The editor")
                                                   : QStringLiteral("The diagram");
    const QString message =
        what + QStringLiteral(" stopped unexpectedly and %1 being loaded again with the text of %2")
                   .arg(editorTold && diagramTold ? QStringLiteral("are") : QStringLiteral("is"), name)
        + (editorTold && unsaved ? QStringLiteral("; until then its text is kept in its recovery copy.") : QStringLiteral("."))
        // The page held the undo history: what was typed before cannot be undone.
        + (editorTold ? QStringLiteral(" Undo does not go back past this point.") : QString());
    if (earlier) {
        consoleLog(QStringLiteral("❌ ") + message);
        emit noticeRevised(std::exchange(m_pageEndNotice, message), message);
        return;
    }
    m_pageEndNotice = message;
    m_pageEndNoticeShown.setRemainingTime(ToastView::errorVisibleMs);
    reportFailure(message);
}

void AppDelegate::diagramZoomChanged(const QVariantMap &userInfo)
{
    for (const QString &key : {ZoomManager::zoomPercentKey, QStringLiteral("zoomLevel")}) {
        const QVariant value = userInfo.value(key);
        if (value.canConvert<double>() && std::isfinite(value.toDouble()) && value.toDouble() > 0) {
            m_diagramZoomPercent = value.toDouble();
            if (m_diagramZoomToRestore)
                m_diagramZoomToRestore = m_diagramZoomPercent;
        }
    }
}

bool AppDelegate::diagramComesBack()
{
    if (!isDiagramPage(m_indexWebView))
        return false;
    m_diagramAwaitsText = true;
    m_diagramZoomToRestore = m_diagramZoomPercent;
    return true;
}

void AppDelegate::diagramPageLoaded()
{
    // Every load after the page ended gets the text and the zoom: the first one back may be
    // loaded once more (a document that came without its message channel).
    if (!m_diagramAwaitsText || !isDiagramPage(m_indexWebView))
        return;
    m_diagramEndedTold = false;
    if (const std::optional<CurrentFileHost::EditorText> held = m_currentFile->heldTextOfShownDocument())
        DiagramContentRelay::forView(m_indexWebView, m_indexWebViewManager)->send(held->text);
    // The drawing comes back at the zoom the user had chosen.
    if (const std::optional<double> zoom = m_diagramZoomToRestore)
        m_indexWebView->evaluateJavaScript(QStringLiteral("if (typeof window.setZoomLevel === 'function') window.setZoomLevel(%1)")
                                               .arg(std::clamp(*zoom, ZoomManager::minimumPercent, ZoomManager::maximumPercent)));
}

bool AppDelegate::refuseWhileEditorIsGone(const QString &step)
{
    if (!m_sidebarWebView || !m_sidebarWebView->isPageProcessGone())
        return false;
    const QString name = shownDocumentName(currentFilePath());
    m_currentFile->writeRecoveryCopyNow();
    reportFailure(name.left(1).toUpper() + name.mid(1) + QStringLiteral(" was not ") + step
                  + QStringLiteral(": the editor's text cannot be read while the editor is loaded again after it "
                                   "stopped. Its text is kept in its recovery copy; try again once the editor shows it."));
    return true;
}
