#include "webbridge/EditorKeyLedger.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QEventLoop>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <utility>

const QString EditorKeyLedger::madeInAnotherDocumentError =
    QStringLiteral("The editor was loading again, and another document was shown before it had taken this in");

EditorKeyLedger::EditorKeyLedger(QObject *parent) : QObject(parent)
{
    // Input held while the view's window had no keyboard goes in once it has it again (see
    // release); from the loop, once the window's focus widget has its focus back.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this]() {
        if (!m_held.empty())
            QTimer::singleShot(0, this, &EditorKeyLedger::release);
    });
}

void EditorKeyLedger::watch(WebView *view)
{
    if (m_view == view)
        return;
    if (m_view) {
        m_view->removeEventFilter(this);
        for (QWidget *child : m_view->findChildren<QWidget *>())
            child->removeEventFilter(this);
        disconnect(m_view, nullptr, this, nullptr);
    }
    m_view = view;
    m_handled = m_handed;
    m_pageStart = m_handed;
    m_notHandled.clear();
    m_stuckAt = 0;
    failHeldHandOffs();
    m_held.clear();
    pageReset();
    if (!view)
        return;
    view->installEventFilter(this);
    for (QWidget *child : view->findChildren<QWidget *>())
        countWidget(child);
    // A new page counts from nought; keys handed to the page it replaces are gone with it.
    connect(view, &QWebEngineView::loadStarted, this, [this]() {
        m_beforeLoad = PageState{m_handOffs, m_placed, m_unnamed, m_awaitingDocument, m_documentHandOff,
                                 m_pageStart, m_handled, m_stuckAt, {}, std::exchange(m_notHandled, {}),
                                 m_lastDocumentHandOff};
        // The hand-off each input held (and kept for the page loaded next) follows there.
        for (const HeldInput &held : m_held)
            if (!(held.event && isPointer(held.event->type())))
                m_beforeLoad->heldAfter.push_back(held.after);
        m_handled = m_pageStart = m_handed;
        m_stuckAt = 0;
        pageReset();
    });
    // A load refused (a link followed in the page, an address its script set) replaced nothing:
    // the page holds its text and counts on as before, and takes what was held meanwhile.
    connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok && m_view && m_view->isPageLoaded() && m_beforeLoad && m_handOffs == 0) {
            pageStayed();
            return;
        }
        m_beforeLoad.reset();
        sendHeldDocument();
    });
    // Keys handed to a page whose process ended are gone with it: nothing waits for them. Those
    // it had not handled are typed again into the page loaded in its place. So with a page
    // replaced by a new one: at once, before the new one loads, as what is handed to the view
    // from then on would run in a page that holds nothing yet.
    connect(view, &WebView::pageProcessEnded, this, &EditorKeyLedger::pageGone);
    connect(view, &WebView::pageReplaced, this, &EditorKeyLedger::pageGone);
    connect(view, &WebView::pageConnected, this, &EditorKeyLedger::pageConnected);
    // The app sends a page loaded again its document's text once it has spoken or once it has
    // loaded, whichever comes last.
    connect(view, &QWebEngineView::loadFinished, this, &EditorKeyLedger::pageConnected);
    connect(view, &WebView::scriptMessageReceived, this, [this](const QString &name, const QJsonValue &body) {
        if (name != QLatin1String("contentChangeHandler"))
            return;
        const QJsonValue keys = body.toObject().value(QStringLiteral("keys"));
        const QJsonValue caret = body.toObject().value(QStringLiteral("caret"));
        if (caret.isDouble() && caret.toDouble() >= 0 && !pageMayStay())
            m_caret = qint64(caret.toDouble());
        if (keys.isDouble())
            pageHandled(qint64(keys.toDouble()));
    });
}

void EditorKeyLedger::pageGone()
{
    // A document's text held while a load was under way was for the page that is gone: the app
    // hands the page loaded in its place the shown document's text anew.
    m_beforeLoad.reset();
    typeAgainAfterEnd();
    failHeldHandOffs(true);
    m_handled = m_pageStart = m_handed;
    m_stuckAt = 0;
    pageReset();
}

void EditorKeyLedger::typeAgainAfterEnd()
{
    std::deque<HandedKey> keys = std::exchange(m_notHandled, {});
    // The page loaded again is handed the text of the document shown, as the app holds it: the
    // edits the page reported, never those of keys it had not handled. Those keys were typed
    // into that text when no other document's text was handed after them; they go in after it,
    // ahead of the input held since. Keys followed by another text (a switch the page had not
    // put in place) were typed into a document no longer shown: they are gone with the page.
    const bool otherTextHeld = std::any_of(m_held.begin(), m_held.end(),
                                           [](const HeldInput &held) { return held.handOff && held.changesDocument; });
    // They go in at the caret of the page's last edit, in that same text (its end when the page
    // had made none since it was handed its text), and so do the keys typed on meanwhile. A page
    // that ended before it held its text keeps the caret of the one before.
    const std::optional<qint64> caret = std::exchange(m_caret, std::nullopt);
    if (otherTextHeld)
        m_caretAfterEnd.reset();
    else if (!m_awaitingDocument)
        m_caretAfterEnd = caret;
    if (keys.empty())
        return;
    std::vector<qint64> dropped;
    qint64 again = 0;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        const bool press = key->event->type() == QEvent::KeyPress;
        if (otherTextHeld || key->after < m_lastDocumentHandOff) {
            // Each key lost is named by its own number: a release left over from the document
            // before names none.
            if (press && !isModifierPress(key->event.get()))
                dropped.push_back(key->number);
            continue;
        }
        again += press ? 1 : 0;
        HeldInput held;
        held.session = m_shownSession ? m_shownSession() : 0;
        held.event = std::move(key->event);
        m_held.push_front(std::move(held));
    }
    if (again > 0)
        consoleLog(QStringLiteral("⌨️ %1 key(s) the editor page had not handled when it ended are typed again into the page loaded in its place")
                       .arg(again));
    if (!dropped.empty()) {
        consoleLog(QStringLiteral("⚠️ %1 key(s) the editor page had not handled when it ended were typed before another text was shown; they are lost with it")
                       .arg(dropped.size()));
        std::reverse(dropped.begin(), dropped.end());
        if (m_keysLost)
            m_keysLost(dropped);
    }
}

bool EditorKeyLedger::isToldKey(const QEvent *event)
{
    return (event->type() == QEvent::KeyPress && !isModifierPress(event)) || event->type() == QEvent::MouseButtonPress
           || event->type() == QEvent::MouseButtonDblClick;
}

EditorKeyLedger::KeysNotTaken EditorKeyLedger::keysNotTaken() const
{
    KeysNotTaken keys;
    for (const HandedKey &key : m_notHandled)
        if (key.number > m_handled && isToldKey(key.event.get()))
            keys.handed.push_back(key.number);
    if (m_beforeLoad)
        for (const HandedKey &key : m_beforeLoad->notHandled)
            if (key.number > m_beforeLoad->handled && isToldKey(key.event.get()))
                keys.handed.push_back(key.number);
    for (const HeldInput &held : m_held)
        if (held.event && isToldKey(held.event.get()))
            keys.heldSessions.push_back(held.session);
    return keys;
}

bool EditorKeyLedger::isModifierPress(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

void EditorKeyLedger::dropInputOfOtherDocuments(int textSession)
{
    // The page takes the input held for it after the first text it holds. What was typed into
    // another document than that text's (a switch went on while the page loaded, and the text
    // the keys were typed into is not handed first again) would edit a file it was never typed
    // into: it goes into none, and the window says so, naming its document. Input behind another
    // document's text held for the page follows that text, and is that text's.
    if (!m_isSameDocument)
        return;
    qint64 lost = 0;
    int session = 0;
    std::vector<HeldHandOff> edits; // an edit made there (a paste) goes into no other text either
    const auto firstText = std::find_if(m_held.begin(), m_held.end(), [](const HeldInput &held) {
        return held.handOff && held.changesDocument;
    });
    const auto dropped = std::remove_if(m_held.begin(), firstText, [&](HeldInput &held) {
        if ((!held.event && held.session == 0) || m_isSameDocument(held.session, textSession))
            return false;
        if (!held.event) {
            edits.push_back(std::move(held.handOff));
            return true;
        }
        if (held.event->type() == QEvent::KeyPress && !isModifierPress(held.event.get()) && lost++ == 0)
            session = held.session;
        return true;
    });
    m_held.erase(dropped, firstText);
    if (!edits.empty()) {
        consoleLog(QStringLiteral("⚠️ %1 edit(s) held for the editor page were made in another document than the text it is handed; they are put into none")
                       .arg(edits.size()));
        // From the loop: an answer may hand the page something again.
        QTimer::singleShot(0, qApp, [edits = std::move(edits)]() {
            for (const HeldHandOff &send : edits)
                send(madeInAnotherDocumentError);
        });
    }
    if (lost == 0)
        return;
    consoleLog(QStringLiteral("⚠️ %1 key(s) held for the editor page were typed into another document than the text it is handed; they are lost")
                   .arg(lost));
    if (m_heldKeysLost)
        m_heldKeysLost(session, lost);
}

void EditorKeyLedger::noteHanded(const QEvent *event)
{
    if (m_notHandled.size() >= maxKeysKept)
        m_notHandled.pop_front();
    m_notHandled.push_back(HandedKey{m_handed, m_replaying ? m_replayAfter : m_handOffs,
                                     std::unique_ptr<QEvent>(event->clone())});
}

void EditorKeyLedger::forgetHandledKeys()
{
    while (!m_notHandled.empty() && m_notHandled.front().number <= m_handled)
        m_notHandled.pop_front();
}

void EditorKeyLedger::pageReset()
{
    ++m_pageGeneration;
    m_handOffs = m_placed = 0;
    m_caret.reset();
    m_lastDocumentHandOff = 0;
    m_unnamed.clear();
    // Input held, not handed to the page that is gone, was typed into the document shown: it goes
    // in once the page loaded again holds that document's text, as what is typed meanwhile does.
    m_awaitingDocument = true;
    m_documentHandOff = 0;
    // A click held for it was made on what that page showed: replayed on the page loaded
    // again it would put the caret, and the keys after it, anywhere. The keys go at the caret of
    // that page's last edit (see typeAgainAfterEnd), else at the end.
    std::erase_if(m_held, [](const HeldInput &held) { return held.event && isPointer(held.event->type()); });
    for (HeldInput &held : m_held)
        held.after = 0;
    // A page that will not come back takes nothing: what waits to be handed to it is answered.
    if (!pageComesBack())
        failHeldHandOffs();
}

void EditorKeyLedger::failHeldHandOffs(bool documentsOnly)
{
    std::vector<HeldHandOff> failed;
    for (HeldInput &held : m_held)
        if (held.handOff && (held.document || !documentsOnly))
            failed.push_back(std::move(held.handOff));
    std::erase_if(m_held, [](const HeldInput &held) { return !held.event && !held.handOff; });
    if (failed.empty())
        return;
    // From the loop: an answer may hand the page something again.
    QTimer::singleShot(0, qApp, [failed = std::move(failed)]() {
        for (const HeldHandOff &send : failed)
            send(WebView::pageGoneError);
    });
}

void EditorKeyLedger::pageStayed()
{
    PageState was = std::move(*m_beforeLoad);
    m_beforeLoad.reset();
    m_handOffs = was.handOffs;
    m_placed = was.placed;
    m_unnamed = was.unnamed;
    m_awaitingDocument = was.awaitingDocument;
    m_documentHandOff = was.documentHandOff;
    // No key was handed meanwhile (the page was loading): what it had not handled it still has.
    m_pageStart = was.pageStart;
    m_handled = was.handled;
    m_stuckAt = was.stuckAt;
    m_notHandled = std::move(was.notHandled);
    m_lastDocumentHandOff = was.lastDocumentHandOff;
    forgetHandledKeys();
    // What was held before the load follows the hand-off it followed then; what came meanwhile
    // (keys, texts handed over) follows every hand-off made before, in the order it came.
    const bool kept = m_held.size() >= was.heldAfter.size();
    for (size_t i = 0; i < m_held.size(); ++i)
        m_held[i].after = kept && i < was.heldAfter.size() ? was.heldAfter[i] : was.handOffs;
}

bool EditorKeyLedger::pageMayStay() const
{
    return m_beforeLoad && !m_beforeLoad->awaitingDocument;
}

void EditorKeyLedger::sendHeldDocument()
{
    // The text of a page loaded afresh goes first, the input held before it after it.
    if (!m_awaitingDocument || m_documentHandOff > 0)
        return;
    const auto document = std::find_if(m_held.begin(), m_held.end(), [](const HeldInput &held) { return held.document; });
    if (document == m_held.end())
        return;
    HeldHandOff send = std::move(document->handOff);
    m_held.erase(document);
    send(std::nullopt);
}

bool EditorKeyLedger::isPointer(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

bool EditorKeyLedger::pageTakesInput() const
{
    return m_view && m_view->isPageConnected() && m_view->isPageLoaded();
}

void EditorKeyLedger::pageConnected()
{
    // A hand-off asked about before the page's channel was up got no answer that counts: the
    // page is asked again now that it can say what it holds.
    if (m_placed < m_handOffs)
        askPlaced(m_handOffs);
    release();
}

bool EditorKeyLedger::mustHold() const
{
    return m_awaitingDocument || m_placed < m_handOffs || !m_held.empty();
}

bool EditorKeyLedger::changesText(QEvent::Type type)
{
    // A key, and every press and release of a mouse button: a click accepts a completion or
    // presses a page's button (Replace All, Accept), a middle button's release pastes the
    // primary selection. The page counts its keydown, mousedown and mouseup events alike.
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

void EditorKeyLedger::countWidget(QObject *object)
{
    if (object->isWidgetType()) {
        object->removeEventFilter(this); // never twice
        object->installEventFilter(this);
    }
}

bool EditorKeyLedger::holds(QEvent::Type type)
{
    return changesText(type) || type == QEvent::KeyRelease || type == QEvent::MouseMove || type == QEvent::InputMethod;
}

bool EditorKeyLedger::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the editor while its page holds no text yet (loaded again) is not handed on,
    // and the view, without its page's widget or with a widget that takes nothing yet, does not
    // take the keyboard from where it was (another file's row): the click gives it to the view,
    // as on a page that is there, so the keys typed next are the editor's and wait for its text.
    if (event->type() == QEvent::MouseButtonPress && event->spontaneous() && m_view && m_awaitingDocument && !m_replaying
        && watched->isWidgetType() && (watched == m_view || m_view->isAncestorOf(static_cast<QWidget *>(watched)))) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !(focus == m_view || m_view->isAncestorOf(focus)))
            m_view->setFocus(Qt::MouseFocusReason);
    }
    if (watched == m_view) {
        // The widget that takes the page's input is made (and remade) by the engine.
        if (event->type() == QEvent::ChildAdded)
            countWidget(static_cast<QChildEvent *>(event)->child());
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
            keepFocusWhileRemade();
        // Between a page's end and the widget of the page loaded again the view itself has the
        // focus: a key it gets is the document's as well, and waits with the others.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                         || event->type() == QEvent::InputMethod;
        if (!key || m_replaying || !m_awaitingDocument || QApplication::focusWidget() != m_view)
            return false;
    } else if (!m_view || !holds(event->type())) {
        return false;
    } else if (watched != m_view->focusProxy()) {
        // The widget of the page that was replaced may keep the focus a moment: a key it gets is
        // held with the others while the new page has no text yet.
        const bool stale = m_awaitingDocument && watched->isWidgetType() && m_view->isAncestorOf(static_cast<QWidget *>(watched))
                           && QApplication::focusWidget() == watched;
        if (!stale || m_replaying || isPointer(event->type()))
            return false;
    }
    // A click on a page that holds no document's text yet (loading, or its process ended) is
    // made on nothing the user sees there: it is not replayed later (see pageReset).
    if (!m_replaying && m_awaitingDocument && isPointer(event->type()))
        return true;
    // A page that is loading, or has not spoken, or holds no document's text yet takes no input:
    // a key there would edit an empty page whose text is then replaced.
    if (!m_replaying && (m_awaitingDocument || !pageTakesInput() || mustHold())) {
        if (m_held.size() >= maxHeldInputs)
            return true; // a page that takes nothing for that long is lost; so is what comes now
        HeldInput held;
        held.after = m_handOffs;
        held.session = m_shownSession ? m_shownSession() : 0;
        held.event.reset(event->clone());
        m_held.push_back(std::move(held));
        return true;
    }
    // A key or click replayed while no page is there to take it (its process ended meanwhile) is
    // handled by no page: nothing waits for it. A page that counts such an input after all is
    // met by `pageHandled`.
    const QEvent::Type type = event->type();
    if (!(m_view->isPageLoaded() || m_view->isPageConnected()))
        return false;
    if (changesText(type)) {
        ++m_handed;
        const int session = m_replaying ? m_replaySession : m_shownSession ? m_shownSession() : 0;
        m_latestTypedSession = std::max(m_latestTypedSession, session);
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod)
        noteHanded(event);
    return false;
}

void EditorKeyLedger::pageHandled(qint64 pageKeys)
{
    if (pageMayStay() && pageKeys > 0) {
        // While a load is under way every key is held: a key handled is the page's that may stay.
        const qint64 handled = std::clamp(m_beforeLoad->pageStart + pageKeys, m_beforeLoad->handled, m_handed);
        if (handled > m_beforeLoad->handled)
            m_beforeLoad->stuckAt = 0;
        m_beforeLoad->handled = handled;
        std::deque<HandedKey> &keys = m_beforeLoad->notHandled;
        while (!keys.empty() && keys.front().number <= handled)
            keys.pop_front();
        return;
    }
    const qint64 handled = m_pageStart + pageKeys;
    if (handled > m_handed) {
        // The page saw keys counted nowhere here (handed before the view was watched).
        m_pageStart -= handled - m_handed;
        m_handled = m_handed;
        forgetHandledKeys();
        return;
    }
    if (handled > m_handled && m_stuckAt > 0) {
        // The page goes again: a step may wait for the rest of the keys once more (a key that
        // makes no edit of its own is reported only by the answer to that question).
        m_stuckAt = 0;
    }
    m_handled = std::max(m_handled, handled);
    forgetHandledKeys();
}

QString EditorKeyLedger::handOff(const QString &run, bool document, int session)
{
    const qint64 number = ++m_handOffs;
    if (document) {
        m_lastDocumentHandOff = number;
        m_caret.reset();
    }
    if (m_awaitingDocument && document && m_documentHandOff == 0) {
        // The page's first document text: what was typed while it had none goes in after it,
        // what was typed into that document.
        m_documentHandOff = number;
        dropInputOfOtherDocuments(session);
        for (HeldInput &held : m_held)
            held.after = std::max(held.after, number);
    }
    // Input held while the page awaits its first document's text goes in after that text: none
    // of it comes before a hand-off made until that text is handed over (the page would wait
    // for keys that are not handed before the text it awaits, and the text for that hand-off).
    const bool beforeDocument = m_awaitingDocument && m_documentHandOff == 0;
    const bool keysBefore = !beforeDocument && std::any_of(m_held.begin(), m_held.end(), [number](const HeldInput &held) {
        return held.after < number;
    });
    // Keys pressed before it and still held: the page learns how many once they are handed over.
    if (keysBefore)
        m_unnamed.insert(number);
    askPlaced(number);
    return QStringLiteral("if (typeof window.editorHandOff === 'function') window.editorHandOff(%1, %2, %3);"
                          " else if (typeof window.afterEditorKeys === 'function') window.afterEditorKeys(%4, %3);"
                          " else %3();")
        .arg(number)
        .arg(keysBefore ? QStringLiteral("null") : QString::number(keysHandedToPage()), run)
        .arg(keysHandedToPage());
}

QString EditorKeyLedger::behindKeys(const QString &statement, bool document, int session)
{
    // The first text of a page loaded afresh: the keys typed while it loaded go on where the
    // page that ended had the caret as it made its last edit in that text (the keys it had not
    // handled were typed there), else at its end, into the text, also when the view no longer
    // had the keyboard as the page loaded (the user clicked elsewhere, a row of the file list):
    // nothing in the page has the focus then, and the keys held for it would reach the page
    // but no text.
    const bool first = document && m_awaitingDocument && m_documentHandOff == 0;
    const QString caretAt = m_caretAfterEnd ? QStringLiteral("m.getPositionAt(%1)").arg(*m_caretAfterEnd)
                                          : QStringLiteral("m.getFullModelRange().getEndPosition()");
    const QString caretPlaced = first ? QStringLiteral("; if (window.codeEditor && window.codeEditor.editor) {"
                                                      " const ed = window.codeEditor.editor; const m = ed.getModel();"
                                                      " if (m) ed.setPosition(")
                                           + caretAt
                                           + QStringLiteral(");"
                                                            " if (!document.activeElement || document.activeElement === document.body)"
                                                            " window.codeEditor.focus(); }")
                                     : QString();
    return QStringLiteral("(function () { const run = function () { ") + statement + caretPlaced + QStringLiteral("; }; ")
           + handOff(QStringLiteral("run"), document, session) + QStringLiteral(" })()");
}

void EditorKeyLedger::putInEditor(const QString &statement, ScriptCompletion done, What what, std::optional<int> textSession)
{
    if (!m_view)
        return;
    // A document's text is handed once the app has begun its session: the session shown now,
    // unless the text names its own (one that waited for the page while others were shown).
    const int session = what == What::edit ? 0 : textSession ? *textSession : m_shownSession ? m_shownSession() : 0;
    if (holdsHandOff(what)) {
        // An edit is the document's shown when it was made, as a key is.
        const int madeIn = what == What::edit && m_shownSession ? m_shownSession() : 0;
        holdHandOff(
            [this, statement, done = std::move(done), what, session](const std::optional<QString> &failure) {
                if (!failure)
                    sendToEditor(statement, done, what, session);
                else if (done)
                    done(ScriptResult{false, {}, *failure});
            },
            madeIn);
        m_held.back().document = what == What::document;
        m_held.back().changesDocument = what != What::edit;
        return;
    }
    sendToEditor(statement, std::move(done), what, session);
}

void EditorKeyLedger::sendToEditor(const QString &statement, ScriptCompletion done, What what, int session)
{
    if (m_view)
        m_view->evaluateJavaScript(behindKeys(statement, what != What::edit, session), std::move(done));
}

void EditorKeyLedger::putInEditorAnswering(const QString &expression, ScriptCompletion done)
{
    if (!m_view)
        return;
    if (holdsHandOff(What::edit)) {
        holdHandOff([this, expression, done = std::move(done)](const std::optional<QString> &failure) {
            if (!failure && m_view)
                m_view->callAsyncJavaScript(behindKeysAnswering(expression), {}, done);
            else if (done)
                done(ScriptResult{false, {}, failure.value_or(WebView::pageGoneError)});
        });
        return;
    }
    m_view->callAsyncJavaScript(behindKeysAnswering(expression), {}, std::move(done));
}

bool EditorKeyLedger::holdsHandOff(What what) const
{
    if (!pageComesBack())
        return false; // nothing would ever take it: the page answers it as gone
    // The text the page is loaded with goes first; whatever else comes before it holds that text
    // (an edit made on an empty page would be lost, another document's text would take the keys
    // typed into the one shown) waits for it, behind the input held for it.
    const bool noDocumentYet = m_awaitingDocument && m_documentHandOff == 0;
    // A load under way over the page holding its text may yet be refused: that page would take
    // the text then, in line with the input held.
    if (what == What::document && noDocumentYet && !pageMayStay())
        return false;
    // A page that has not spoken yet (loading, or loaded without its message channel) cannot
    // answer: an edit or a question waits until it can, in line with the keys typed before it.
    return noDocumentYet || (what == What::edit && !pageTakesInput())
           || std::any_of(m_held.begin(), m_held.end(), [](const HeldInput &held) { return bool(held.handOff); });
}

void EditorKeyLedger::holdHandOff(HeldHandOff send, int session)
{
    HeldInput held;
    held.after = m_handOffs;
    held.session = session;
    held.handOff = std::move(send);
    m_held.push_back(std::move(held));
}

QString EditorKeyLedger::readBehindKeys(const QString &expression)
{
    // Nothing it could read is a document's; a read numbered among the hand-offs would wait
    // for keys the page is told of only once it holds its text.
    if (m_awaitingDocument && m_documentHandOff == 0)
        return QStringLiteral("return null;");
    return behindKeysAnswering(expression);
}

QString EditorKeyLedger::behindKeysAnswering(const QString &expression)
{
    return QStringLiteral("return await new Promise(function (resolve, reject) { const run = function () { "
                          "try { resolve((") + expression + QStringLiteral(")); } catch (e) { reject(e); } }; ")
           + handOff(QStringLiteral("run")) + QStringLiteral(" });");
}

void EditorKeyLedger::askPlaced(qint64 number)
{
    if (!m_view)
        return;
    // Asked once the caller has sent the hand-off: the page answers when it is in place.
    QPointer<EditorKeyLedger> self(this);
    const int generation = m_pageGeneration;
    QTimer::singleShot(0, this, [self, number, generation]() {
        if (!self || !self->m_view || self->m_pageGeneration != generation)
            return;
        self->m_view->callAsyncJavaScript(
            QStringLiteral("return typeof window.editorHandOffPlaced === 'function' ? await window.editorHandOffPlaced(wanted) : null;"),
            {{QStringLiteral("wanted"), number}}, [self, number, generation](const ScriptResult &result) {
                if (!self || self->m_pageGeneration != generation)
                    return;
                if (result.ok && !result.value.isNull() && result.value.canConvert<double>()) {
                    const qint64 inPlace = qint64(result.value.toDouble());
                    if (inPlace < number && self->m_lastDocumentHandOff > inPlace) {
                        // A document's text the page never got, or could not put in: it shows what
                        // it showed before, not what the keys held since were typed for. They stay
                        // held (a page loaded again takes them after the document's text).
                        consoleLog(QStringLiteral("⚠️ The editor page did not put in place what it was handed (hand-off %1); "
                                                  "the keys typed since are held until it holds the document's text")
                                       .arg(number));
                    } else if (inPlace < number) {
                        // Only an edit did not go in: the page holds the document's text the keys
                        // were typed for.
                        consoleLog(QStringLiteral("⚠️ The editor page did not make an edit it was handed (hand-off %1)").arg(number));
                        self->placed(number);
                        return;
                    }
                    self->placed(inPlace);
                } else if (result.error != WebView::pageGoneError && self->m_view && self->m_view->isPageConnected())
                    // A page without hand-offs (or one that cannot answer) puts nothing in place
                    // to wait for; a page loaded again starts afresh. A page loaded without its
                    // message channel (loaded again, or made anew, next) cannot say what it
                    // holds: nothing is handed to it.
                    self->placed(number);
            });
    });
}

void EditorKeyLedger::placed(qint64 placed)
{
    if (placed <= m_placed)
        return;
    m_placed = std::min(placed, m_handOffs);
    if (m_awaitingDocument && m_documentHandOff > 0 && m_placed >= m_documentHandOff) {
        m_awaitingDocument = false;
        m_caretAfterEnd.reset();
        m_heldStuck = false; // the page holds its text: a step may wait for what is held again
    }
    release();
}

void EditorKeyLedger::release()
{
    // While a step waits, input goes to the step's own taking; what is held goes on after it,
    // unless the step waits for it (then it passes that taking: it is older).
    if (!pageTakesInput() || m_replaying || (m_settling && !m_waitInput) || m_awaitingDocument)
        return;
    QPointer<EditorKeyLedger> self(this);
    QPointer<QWidget> focusBack;
    const auto giveFocusBack = qScopeGuard([self, &focusBack]() {
        if (!self || !self->m_view || !focusBack || !focusBack->isVisible() || !focusBack->isEnabled()
            || focusBack->window() != self->m_view->window())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == self->m_view || self->m_view->isAncestorOf(focus)))
            focusBack->setFocus(Qt::OtherFocusReason);
    });
    if (!m_held.empty() && m_held.front().after <= m_placed && m_view->focusProxy() && !QApplication::focusWidget()
        && m_view->window()->isActiveWindow()) {
        // The keys were typed into the page that is gone, and its widget took the focus with it
        // (a page made anew): the page loaded in its place has it, for them and what follows.
        m_view->setFocus(Qt::OtherFocusReason);
    }
    while (!m_held.empty() && m_held.front().after <= m_placed) {
        if (HeldHandOff send = std::move(m_held.front().handOff)) {
            m_held.pop_front();
            // What came after it follows the hand-off it makes now.
            for (HeldInput &later : m_held)
                later.after = std::max(later.after, m_handOffs + 1);
            send(std::nullopt);
            if (!self)
                return;
            continue;
        }
        // A page takes keys only while its view's window has the keyboard: one handed a key
        // without it (a question over the window was just cancelled, the user is in another
        // window) makes no edit of it. The input waits until the window has it again. What makes
        // no edit anyway (the release of the key that closed a dialog over the window) goes on:
        // a text handed after it does not wait for the window.
        if (!m_view->window()->isActiveWindow() && (changesText(m_held.front().event->type())
                                                    || m_held.front().event->type() == QEvent::InputMethod))
            break;
        const qint64 after = m_held.front().after;
        const int session = m_held.front().session;
        std::unique_ptr<QEvent> event = std::move(m_held.front().event);
        m_held.pop_front();
        QWidget *target = m_view->focusProxy();
        if (!target)
            continue;
        // A key reaches the page's text as typed only while the view has the keyboard, as it had
        // when the key was typed: a page without it leaves keys such as Ctrl+End to the hidden
        // field its editor reads typing from, and the editor then takes what that field holds
        // (the whole text) for text typed. The user may have moved on since (another file's row
        // clicked): the view has the keyboard for the keys typed into it, and the widget the user
        // moved to has it back after them.
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod) && !target->hasFocus()) {
            QWidget *focus = QApplication::focusWidget();
            if (!focusBack && focus && focus != m_view && !m_view->isAncestorOf(focus))
                focusBack = focus;
            target->setFocus(Qt::OtherFocusReason);
        }
        m_replaying = true;
        m_replayAfter = after;
        m_replaySession = session;
        if (m_waitInput)
            m_waitInput->deliverOlder(target, event.get());
        else
            QCoreApplication::sendEvent(target, event.get());
        if (!self)
            return;
        m_replaying = false;
        if (!pageTakesInput())
            return; // what the page does next comes once a page has spoken again
    }
    if (!holdsKeys()) {
        m_heldStuck = false;
        if (m_heldWait)
            m_heldWait->quit();
    }
    // Every key before the next hand-off has been handed over: the page may put it in place once
    // it has handled them.
    const qint64 next = m_placed + 1;
    const bool keysBeforeGone = m_held.empty() || m_held.front().after >= next;
    if (m_unnamed.contains(next) && keysBeforeGone) {
        m_unnamed.remove(next);
        m_view->evaluateJavaScript(QStringLiteral("if (typeof window.editorKeysBefore === 'function') window.editorKeysBefore(%1, %2)")
                                       .arg(next)
                                       .arg(keysHandedToPage()));
    }
}

void EditorKeyLedger::keepFocusWhileRemade()
{
    // A page made anew takes the widget the user typed into with it, and the keyboard focus
    // with that: the view takes it back (its new page's widget once there), so the keys typed on
    // are held for the page and go in after its text.
    if (!m_view || !m_awaitingDocument || !m_view->window()->isActiveWindow())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && !(m_view->isAncestorOf(focus) && focus != m_view->focusProxy()))
        return;
    QTimer::singleShot(0, this, [self = QPointer<EditorKeyLedger>(this)]() {
        if (!self || !self->m_view || !self->m_awaitingDocument || !self->m_view->window()->isActiveWindow())
            return;
        QWidget *now = QApplication::focusWidget();
        if (!now || (self->m_view->isAncestorOf(now) && now != self->m_view->focusProxy()))
            self->m_view->setFocus(Qt::OtherFocusReason);
    });
}

int EditorKeyLedger::latestSessionTypedIn() const
{
    int latest = m_latestTypedSession;
    for (const HeldInput &held : m_held)
        if (held.event && changesText(held.event->type()))
            latest = std::max(latest, held.session);
    return latest;
}

bool EditorKeyLedger::holdsKeys() const
{
    return std::any_of(m_held.begin(), m_held.end(),
                       [](const HeldInput &held) { return !held.event || changesText(held.event->type()); });
}

bool EditorKeyLedger::pageComesBack() const
{
    const auto *page = qobject_cast<const LocalHTMLWebView *>(m_view.data());
    return m_view && !(page && page->isLeftAfterEnding());
}

bool EditorKeyLedger::isForEditor(QObject *receiver, QEvent *event) const
{
    if (!m_view || !receiver)
        return false;
    if (receiver->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(receiver);
        return widget == m_view || m_view->isAncestorOf(widget);
    }
    if (!receiver->isWindowType())
        return false;
    // The window passes a key to the focus widget, a mouse event to the widget under it.
    QWidget *widget = nullptr;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        widget = QApplication::focusWidget();
    else if (const auto *mouse = dynamic_cast<QSinglePointEvent *>(event))
        widget = QApplication::widgetAt(mouse->globalPosition().toPoint());
    return widget && (widget == m_view || m_view->isAncestorOf(widget));
}

void EditorKeyLedger::handBack(std::vector<InputDuringWait::Input> taken, Meanwhile meanwhile)
{
    // Before a dialog the editor's input goes on now, ahead of it; anything else (and all of it
    // after any other step) once the step has ended, behind what the step handed the page (the
    // text of a file switched to). Input meant for the editor reaches it whatever came between
    // (a pointer moved over the diagram) and whatever stands there by then (a dialog): it was
    // typed into the editor before anything else showed. Only other input is left when a dialog
    // is up by then.
    struct Later
    {
        InputDuringWait::Input input;
        bool forEditor = false;
    };
    auto later = std::make_shared<std::vector<Later>>();
    for (InputDuringWait::Input &input : taken) {
        if (!input.receiver)
            continue;
        const bool forEditor = isForEditor(input.receiver, input.event.get());
        // A key the window took goes to the editor itself: by the time it is handed over a
        // dialog may have the window's focus.
        const QEvent::Type type = input.event->type();
        if (forEditor && input.receiver->isWindowType() && (type == QEvent::KeyPress || type == QEvent::KeyRelease)
            && m_view && m_view->focusProxy())
            input.receiver = m_view->focusProxy();
        if (meanwhile == Meanwhile::BeforeDialog && forEditor)
            QCoreApplication::sendEvent(input.receiver, input.event.get());
        else
            later->push_back(Later{std::move(input), forEditor});
    }
    if (later->empty())
        return;
    QTimer::singleShot(0, qApp, [later]() {
        const bool dialog = QApplication::activeModalWidget() != nullptr;
        int left = 0;
        for (Later &each : *later) {
            if (!each.input.receiver)
                continue;
            if (dialog && !each.forEditor) {
                ++left;
                continue;
            }
            QCoreApplication::sendEvent(each.input.receiver, each.input.event.get());
        }
        if (left > 0)
            consoleLog(QStringLiteral("⌨️ %1 input(s) made outside the editor while a step waited were left: a dialog is open").arg(left));
    });
}

void EditorKeyLedger::afterWait(std::function<void()> then)
{
    if (m_settling)
        m_afterWait.push_back(std::move(then));
    else
        QTimer::singleShot(0, this, std::move(then));
}

bool EditorKeyLedger::settle(Meanwhile meanwhile)
{
    return settle(m_timeoutMs, meanwhile);
}

bool EditorKeyLedger::settle(int timeoutMs, Meanwhile meanwhile)
{
    // Keys held for the page (loaded again, or not done putting in place what it was handed)
    // are the user's as much as those handed: a step waits for them too.
    const bool heldKeys = holdsKeys();
    if (!heldKeys && (m_handled >= m_handed || !m_view || !m_view->isPageLoaded()))
        return true;
    if (m_settling)
        return false; // a step already waits; this one goes on with what is known
    if (m_handled < m_handed && m_handled < m_stuckAt) {
        // The page did not answer in time before and has not caught up since (its answer to
        // that question is still awaited): no step waits for it again meanwhile.
        consoleLog(QStringLiteral("⚠️ The editor page has still not handled %1 key(s)").arg(m_stuckAt - m_handled));
        return false;
    }
    if (heldKeys && (!pageComesBack() || m_heldStuck)) {
        consoleLog(QStringLiteral("⚠️ The editor page has not taken %1 input(s) held for it").arg(m_held.size()));
        return false;
    }
    if (WebView::isDeliveringFromPage()) {
        // Asked from a page's message: the engine cannot answer before that returns. The step
        // goes on; an edit still on its way names the document it was typed in.
        consoleLog(QStringLiteral("⌨️ %1 key(s) of the editor page still on their way; a page's request does not wait for them")
                       .arg(m_handed - m_handled + qint64(m_held.size())));
        return false;
    }
    m_settling = true;
    QPointer<EditorKeyLedger> self(this);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    // The user's input waits: a key pressed meanwhile is handed over after this step, to the
    // editor before anything the step opens (a dialog) can take it.
    InputDuringWait input;
    bool heldTaken = true;
    qint64 wanted = m_handed;
    for (;;) {
        if (holdsKeys()) {
            // First the page takes what was held for it, once it holds its text again; it is older
            // than anything typed during the wait.
            consoleLog(QStringLiteral("⌨️ Waiting for the editor page to take %1 input(s) held for it before going on").arg(m_held.size()));
            QEventLoop loop;
            connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            m_waitInput = &input;
            m_heldWait = &loop;
            release();
            if (self && holdsKeys() && deadline.isActive() && pageComesBack())
                loop.exec();
            if (!self)
                return false;
            m_waitInput = nullptr;
            m_heldWait = nullptr;
            heldTaken = !holdsKeys();
            if (!heldTaken) {
                consoleLog(QStringLiteral("⚠️ The editor page did not take %1 input(s) held for it in time").arg(m_held.size()));
                m_heldStuck = true;
                break;
            }
        }
        wanted = m_handed;
        if (m_handled < wanted && m_view && m_view->isPageLoaded() && deadline.isActive()) {
            consoleLog(QStringLiteral("⌨️ Waiting for the editor page to handle %1 key(s) before going on").arg(wanted - m_handled));
            QEventLoop loop;
            connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            // The answer may come after this step has stopped waiting: it writes only into what it owns.
            struct Wait
            {
                bool answered = false;
                QPointer<QEventLoop> loop;
            };
            const auto wait = std::make_shared<Wait>();
            wait->loop = &loop;
            m_view->callAsyncJavaScript(
                QStringLiteral("return typeof window.editorKeysHandled === 'function' ? await window.editorKeysHandled(wanted) : null;"),
                {{QStringLiteral("wanted"), wanted - m_pageStart}}, [self, wait](const ScriptResult &result) {
                    wait->answered = true;
                    if (self && result.ok && !result.value.isNull() && result.value.canConvert<double>())
                        self->pageHandled(qint64(result.value.toDouble()));
                    if (wait->loop)
                        wait->loop->quit();
                });
            if (!wait->answered)
                loop.exec();
            if (!self)
                return false;
        }
        // The page's process ended meanwhile: the keys it had not handled are held again for the
        // page loaded in its place, and the step waits for them as for any held.
        if (!holdsKeys() || !deadline.isActive())
            break;
    }
    std::vector<InputDuringWait::Input> taken = input.take();
    if (!self)
        return false;
    m_settling = false;
    // Queued twice: the step that waited goes on first, and so does what it queued as it ended
    // (a file handed over during the wait opens then).
    for (std::function<void()> &then : std::exchange(m_afterWait, {}))
        QTimer::singleShot(0, this, [this, then = std::move(then)]() { QTimer::singleShot(0, this, then); });
    handBack(std::move(taken), meanwhile);
    if (!self)
        return false;
    release();
    if (!self)
        return false;
    const bool settled = heldTaken && m_handled >= wanted && !holdsKeys();
    if (!settled && m_handled < wanted) {
        consoleLog(QStringLiteral("⚠️ The editor page did not handle %1 key(s) in time").arg(wanted - m_handled));
        // Not waited for again until the page has answered; an edit they make still names its
        // document.
        m_stuckAt = wanted;
    }
    return settled;
}
