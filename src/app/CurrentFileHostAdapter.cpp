/*
 * Serves the current-file logic by turning each request into work on the delegate's pages and
 * state. Editor texts become scripts for the sidebar's editor page that open with a session call
 * and are queued on the delegate's key ledger, behind keys already handed to the page. Diagram
 * text goes straight to the index view. The other methods pass notices, recent files, sidebar
 * listing and saving on to the delegate.
 */
#include "app/CurrentFileHostAdapter.h"

#include "documents/FileOperationsManager.h"

#include "app/AppDelegate.h"
#include "documents/MSDDocument.h"
#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/WebView.h"
#include "webbridge/DiagramContentRelay.h"
#include "webbridge/IndexWebViewManager.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "webbridge/EditorKeyLedger.h"

#include <QGuiApplication>
#include <QUrl>

// Guarded with typeof so a page without the function skips it; session 4 gives `if (...) {
// window.setEditorSession(4); } `.
QString CurrentFileHostAdapter::sessionScript(int session)
{
    return QStringLiteral("if (typeof window.setEditorSession === 'function') { window.setEditorSession(")
           + QString::number(session) + QStringLiteral("); } ");
}

QString CurrentFileHostAdapter::editorScript(const EditorText &text)
{
    QString script = sessionScript(text.session);
    if (text.continuesSession) {
        // The page shows the text it had for that session, when it has one, over the saved text
        // the modified mark compares with; else this text.
        const std::optional<QString> saved = text.kind == EditorText::Kind::diskText ? std::optional<QString>(text.text) : text.savedText;
        EditorText shown = text;
        // Cleared so the recursive call takes the switch. Example: disk text "abc" in session 5
        // continuing 3 sets session 5; if the page continues 3, only saved text "abc" is set, else
        // session 5 is set again and "abc" loaded as a regular file.
        shown.continuesSession.reset();
        return script + QStringLiteral("if (typeof window.continueEditorSession === 'function' && window.continueEditorSession(")
               + QString::number(*text.continuesSession) + QStringLiteral(")) { ")
               + (saved ? WebViewJavaScriptHelper::editorSavedTextScript(*saved) : QString()) + QStringLiteral(" } else { ")
               + editorScript(shown) + QStringLiteral(" }");
    }
    switch (text.kind) {
    case EditorText::Kind::unsavedText:
        // Set without change tracking, with the saved text set after it so the modified mark
        // compares against that.
        script += QStringLiteral("window.setEditorContentWithoutChangeTracking(") + jsonLiteral(text.text)
                  + QLatin1Char(')');
        if (text.savedText)
            script += WebViewJavaScriptHelper::editorSavedTextScript(*text.savedText);
        break;
    case EditorText::Kind::proposal:
        // The review shape: content is the proposal, originalContent the text it is reviewed
        // against, and a missing path is sent as null.
        script += QStringLiteral("window.handleGetCurrentFileResponse({ filePath: ")
                  + (text.path ? jsonLiteral(*text.path) : QStringLiteral("null")) + QStringLiteral(", content: ") + jsonLiteral(text.text)
                  + QStringLiteral(", originalContent: ") + jsonLiteral(text.reviewedAgainst)
                  + QStringLiteral(", hasChanges: true })");
        break;
    case EditorText::Kind::diskText:
        script += QStringLiteral("window.setEditorContentForRegularFile(") + jsonLiteral(text.text) + QLatin1Char(')');
        break;
    case EditorText::Kind::noFile:
        // Guarded, as is the emptied case, so a page without these hooks is left alone.
        script += QStringLiteral("if (typeof window.handleGetCurrentFileResponse === 'function') { "
                                 "window.handleGetCurrentFileResponse({ filePath: null, content: null, hasChanges: false }); }");
        break;
    case EditorText::Kind::emptied:
        script += QStringLiteral("if (window.codeEditor) { window.codeEditor.setValue(''); }");
        break;
    }
    return script;
}

bool CurrentFileHostAdapter::hasEditor() const
{
    return m_delegate->sidebarWebView() != nullptr;
}

bool CurrentFileHostAdapter::isEditorPageLoaded() const
{
    WebView *editor = m_delegate->sidebarWebView();
    // A load that may yet be refused leaves the page as it was: a text for it is put in line
    // with the keys typed meanwhile.
    const EditorKeyLedger *keys = m_delegate->editorKeyLedger();
    // A page still loading whose ledger says it may stay counts as loaded.
    return editor && (editor->isPageLoaded() || (keys && keys->pageMayStay()));
}

void CurrentFileHostAdapter::showInEditor(const EditorText &text)
{
    // A text that follows a reload is handed as the next document; sessions of 0 or below are
    // passed as no session.
    WebView *editor = m_delegate->sidebarWebView();
    if (!editor)
        return;
    // The page puts the text in place once it has handled the keys handed to it before: their
    // edits are the document's shown when they were pressed.
    // A file's text that fails to load is logged; the untitled states are set as they come.
    m_delegate->editorKeyLedger()->putInEditor(
        editorScript(text),
        [logged = text.path.has_value()](const ScriptResult &result) {
            // Only failures of texts with a path are logged; untitled states fail without a log
            // entry.
            if (logged && !result.ok)
                consoleLog(QStringLiteral("❌ Error loading file in editor: ") + result.error);
        },
        text.followsTextLoadedAgain ? EditorKeyLedger::What::nextDocument : EditorKeyLedger::What::document,
        text.session > 0 ? std::optional<int>(text.session) : std::nullopt);
}

// `done` gets nullopt when the page shows another session by then, else whether the page's reload
// succeeded; false when the hook is missing or the script fails. With no view or ledger it is
// never called.
void CurrentFileHostAdapter::reloadEditorFromDisk(const QString &text, const std::optional<QString> &savedText, int session,
                                                  std::function<void(std::optional<bool>)> done)
{
    WebView *editor = m_delegate->sidebarWebView();
    EditorKeyLedger *keys = m_delegate->editorKeyLedger();
    if (!editor || !keys)
        return;
    // Behind the keys handed before it, as every text the app puts into the editor: a key on its
    // way edits the text it was typed into, and the page then no longer shows the saved text.
    // The page answers for the document it was asked for only: another one shown by then
    // (a switch) is not compared.
    keys->putInEditorAnswering(
        QStringLiteral("(typeof window.editorSession === 'function' && window.editorSession() !== ") + QString::number(session)
            + QStringLiteral(") ? 'other' : (typeof window.reloadEditorContentFromDisk === 'function') ? "
                             "window.reloadEditorContentFromDisk(")
            + jsonLiteral(text) + QStringLiteral(", ") + (savedText ? jsonLiteral(*savedText) : QStringLiteral("null"))
            + QStringLiteral(") : false"),
        [done = std::move(done)](const ScriptResult &result) {
            // Tested before toBool because a QVariant holding the non-empty string 'other'
            // converts to true.
            if (result.ok && result.value.toString() == QLatin1String("other"))
                done(std::nullopt);
            else
                done(result.ok && result.value.toBool());
        });
}

bool CurrentFileHostAdapter::settleEditorKeys()
{
    return m_delegate->settleEditorKeys();
}

CurrentFileHost::EditorKeys CurrentFileHostAdapter::editorKeys() const
{
    const EditorKeyLedger *keys = m_delegate->editorKeyLedger();
    return keys ? EditorKeys{keys->keysHanded(), keys->keysHandled(), keys->holdsKeys(), keys->awaitsDocument(),
                                 keys->documentHanded(), keys->latestSessionTypedIn()}
                : EditorKeys{};
}

void CurrentFileHostAdapter::readEditorText(const QString &path, std::function<void(std::optional<QString>)> done)
{
    m_delegate->fileOperationsManager()->readEditorTextOf(path, std::move(done));
}

void CurrentFileHostAdapter::showInDiagram(const QString &text)
{
    WebView *view = m_delegate->indexWebView();
    if (!view)
        return;
    // The relay is told first and the pre-render applied next, before the script that carries the
    // content.
    DiagramContentRelay::forView(view, m_delegate->indexWebViewManager())->shownElsewhere();
    m_delegate->indexWebViewManager()->applyPreRender(view);
    // The page begins a document before receiving its content; each hook is skipped when absent,
    // and an exception is logged only in the page's console.
    view->evaluateJavaScript(
        QStringLiteral("(function() {\n    try {\n        if (typeof window.beginDocument === 'function') { window.beginDocument(); }\n"
                       "        if (typeof window.receiveContent === 'function') { window.receiveContent(")
        + jsonLiteral(text)
        + QStringLiteral("); }\n    } catch (e) {\n        console.error('Error receiving content:', e);\n    }\n})();"));
}

void CurrentFileHostAdapter::attachDocument(MSDDocument *document)
{
    document->setSidebarWebView(m_delegate->sidebarWebView());
}

void CurrentFileHostAdapter::showNotice(const QString &message, bool error)
{
    // Errors go through the delegate's failure report, other messages through its plain notice.
    if (error)
        m_delegate->reportFailure(message);
    else
        m_delegate->showNotice(message);
}

void CurrentFileHostAdapter::withdrawNotice(const QString &message)
{
    // Emitted on the delegate with the message text, which identifies the notice to withdraw.
    emit m_delegate->noticeWithdrawn(message);
}

void CurrentFileHostAdapter::showLastingNotice(const QString &message)
{
    m_delegate->showLastingNotice(message);
}

void CurrentFileHostAdapter::showUnsavedTextNotice(const QString &message, const QString &path)
{
    m_delegate->showUnsavedTextNotice(message, path);
}

void CurrentFileHostAdapter::addToRecentFiles(const QString &path)
{
    // Added only when absent, so a listed file keeps its place; the change notification is posted
    // either way.
    if (!m_delegate->recentFiles().contains(path))
        m_delegate->addToRecentFiles(path, QUrl::fromLocalFile(path));
    NotificationCenter::defaultCenter().post(AppDelegate::recentFilesDidChange);
}

void CurrentFileHostAdapter::listInSidebar(const QString &path)
{
    // Leaves the file's rows alone when any folder already lists it; otherwise a root-level row is
    // added.
    m_delegate->listOpenedFile(path);
}

void CurrentFileHostAdapter::selectInSidebar(const QString &path)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);
}

bool CurrentFileHostAdapter::isDialogOpen() const
{
    return QGuiApplication::modalWindow() != nullptr;
}

void CurrentFileHostAdapter::saveUntitledDocument(std::function<void(bool saved)> done)
{
    m_delegate->saveCurrentFileAs(std::move(done));
}
