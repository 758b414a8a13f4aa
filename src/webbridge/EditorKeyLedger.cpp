#include "webbridge/EditorKeyLedger.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QEventLoop>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <utility>

EditorKeyLedger::EditorKeyLedger(QObject *parent) : QObject(parent) {}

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
    m_stuckAt = 0;
    pageReset();
    if (!view) {
        m_held.clear();
        return;
    }
    view->installEventFilter(this);
    for (QWidget *child : view->findChildren<QWidget *>())
        countWidget(child);
    // A new page counts from nought; keys handed to the page it replaces are gone with it.
    connect(view, &QWebEngineView::loadStarted, this, [this]() {
        m_handled = m_pageStart = m_handed;
        m_stuckAt = 0;
        pageReset();
    });
    // Keys handed to a page whose process ended are gone with it: nothing waits for them.
    connect(view, &WebView::pageProcessEnded, this, [this]() {
        m_handled = m_pageStart = m_handed;
        m_stuckAt = 0;
        pageReset();
    });
    connect(view, &WebView::pageConnected, this, &EditorKeyLedger::pageConnected);
    // The app sends a page loaded again its document's text once it has spoken or once it has
    // loaded, whichever comes last.
    connect(view, &QWebEngineView::loadFinished, this, &EditorKeyLedger::pageConnected);
    connect(view, &WebView::scriptMessageReceived, this, [this](const QString &name, const QJsonValue &body) {
        const QJsonValue keys = body.toObject().value(QStringLiteral("keys"));
        if (name == QLatin1String("contentChangeHandler") && keys.isDouble())
            pageHandled(qint64(keys.toDouble()));
    });
}

void EditorKeyLedger::pageReset()
{
    ++m_pageGeneration;
    m_handOffs = m_placed = 0;
    m_unnamed.clear();
    // Input held for a page that is gone goes with it, as the keys handed to it do.
    m_held.clear();
}

bool EditorKeyLedger::pageTakesInput() const
{
    return m_view && m_view->isPageConnected() && m_view->isPageLoaded();
}

void EditorKeyLedger::pageConnected()
{
    release();
}

bool EditorKeyLedger::mustHold() const
{
    return m_placed < m_handOffs || !m_held.empty();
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
    if (watched == m_view) {
        // The widget that takes the page's input is made (and remade) by the engine.
        if (event->type() == QEvent::ChildAdded)
            countWidget(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    if (!m_view || watched != m_view->focusProxy() || !holds(event->type()))
        return false;
    // A page that is loading or has not spoken takes what comes as before: it reports nothing,
    // and nothing waits for it.
    if (!m_replaying && pageTakesInput() && mustHold()) {
        if (m_held.size() >= maxHeldInputs)
            return true; // a page that takes nothing for that long is lost; so is what comes now
        HeldInput held;
        held.after = m_handOffs;
        held.event.reset(event->clone());
        m_held.push_back(std::move(held));
        return true;
    }
    // A key or click made while no page is there to take it (its process ended, or it is still
    // being loaded) is handled by no page: nothing waits for it. A page that counts such an
    // input after all is met by `pageHandled`.
    if (changesText(event->type()) && (m_view->isPageLoaded() || m_view->isPageConnected()))
        ++m_handed;
    return false;
}

void EditorKeyLedger::pageHandled(qint64 pageKeys)
{
    const qint64 handled = m_pageStart + pageKeys;
    if (handled > m_handed) {
        // The page saw keys counted nowhere here (handed before the view was watched).
        m_pageStart -= handled - m_handed;
        m_handled = m_handed;
        return;
    }
    if (handled > m_handled && m_stuckAt > 0) {
        // The page goes again: a step may wait for the rest of the keys once more (a key that
        // makes no edit of its own is reported only by the answer to that question).
        m_stuckAt = 0;
    }
    m_handled = std::max(m_handled, handled);
}

QString EditorKeyLedger::handOff(const QString &run)
{
    const qint64 number = ++m_handOffs;
    const bool keysBefore = !m_held.empty();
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

QString EditorKeyLedger::behindKeys(const QString &statement)
{
    return QStringLiteral("(function () { const run = function () { ") + statement + QStringLiteral("; }; ")
           + handOff(QStringLiteral("run")) + QStringLiteral(" })()");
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
                if (result.ok && !result.value.isNull() && result.value.canConvert<double>())
                    self->placed(qint64(result.value.toDouble()));
                else if (result.error != WebView::pageGoneError)
                    // A page without hand-offs (or one that cannot answer) puts nothing in place
                    // to wait for; a page loaded again starts afresh.
                    self->placed(number);
            });
    });
}

void EditorKeyLedger::placed(qint64 placed)
{
    if (placed <= m_placed)
        return;
    m_placed = std::min(placed, m_handOffs);
    release();
}

void EditorKeyLedger::release()
{
    // While a step waits, input goes to the step's own taking; what is held goes on after it.
    if (!pageTakesInput() || m_replaying || m_settling)
        return;
    QPointer<EditorKeyLedger> self(this);
    while (!m_held.empty() && m_held.front().after <= m_placed) {
        std::unique_ptr<QEvent> event = std::move(m_held.front().event);
        m_held.pop_front();
        QWidget *target = m_view->focusProxy();
        if (!target)
            continue;
        m_replaying = true;
        QCoreApplication::sendEvent(target, event.get());
        if (!self)
            return;
        m_replaying = false;
        if (!pageTakesInput())
            return; // what the page does next comes once a page has spoken again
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
    // text of a file switched to), unless a dialog then stands in its way.
    auto later = std::make_shared<std::vector<InputDuringWait::Input>>();
    for (InputDuringWait::Input &input : taken) {
        if (!input.receiver)
            continue;
        if (meanwhile == Meanwhile::BeforeDialog && later->empty() && isForEditor(input.receiver, input.event.get()))
            QCoreApplication::sendEvent(input.receiver, input.event.get());
        else
            later->push_back(std::move(input));
    }
    if (later->empty())
        return;
    QTimer::singleShot(0, qApp, [later]() {
        if (QApplication::activeModalWidget()) {
            consoleLog(QStringLiteral("⌨️ Input made while a step waited was left: a dialog is open"));
            return;
        }
        for (InputDuringWait::Input &input : *later)
            if (input.receiver)
                QCoreApplication::sendEvent(input.receiver, input.event.get());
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
    if (m_handled >= m_handed || !m_view || !m_view->isPageLoaded())
        return true;
    if (m_settling)
        return false; // a step already waits; this one goes on with what is known
    if (m_handled < m_stuckAt) {
        // The page did not answer in time before and has not caught up since (its answer to
        // that question is still awaited): no step waits for it again meanwhile.
        consoleLog(QStringLiteral("⚠️ The editor page has still not handled %1 key(s)").arg(m_stuckAt - m_handled));
        return false;
    }
    if (WebView::isDeliveringFromPage()) {
        // Asked from a page's message: the engine cannot answer before that returns. The step
        // goes on; an edit still on its way names the document it was typed in.
        consoleLog(QStringLiteral("⌨️ %1 key(s) of the editor page still on their way; a page's request does not wait for them")
                       .arg(m_handed - m_handled));
        return false;
    }
    m_settling = true;
    const qint64 wanted = m_handed;
    consoleLog(QStringLiteral("⌨️ Waiting for the editor page to handle %1 key(s) before going on").arg(wanted - m_handled));
    QEventLoop loop;
    QPointer<EditorKeyLedger> self(this);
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
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    // The user's input waits: a key pressed meanwhile is handed over after this step, to the
    // editor before anything the step opens (a dialog) can take it.
    InputDuringWait input;
    if (!wait->answered)
        loop.exec();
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
    const bool settled = m_handled >= wanted;
    if (!settled) {
        consoleLog(QStringLiteral("⚠️ The editor page did not handle %1 key(s) in time").arg(wanted - m_handled));
        // Not waited for again until the page has answered; an edit they make still names its
        // document.
        m_stuckAt = wanted;
    }
    return settled;
}
