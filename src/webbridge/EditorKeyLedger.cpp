#include "webbridge/EditorKeyLedger.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"

#include <QChildEvent>
#include <QEvent>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <memory>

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
    if (!view)
        return;
    view->installEventFilter(this);
    for (QWidget *child : view->findChildren<QWidget *>())
        countWidget(child);
    // A new page counts from nought; keys handed to the page it replaces are gone with it.
    connect(view, &QWebEngineView::loadStarted, this, [this]() {
        m_handled = m_pageStart = m_handed;
        m_stuckAt = 0;
    });
    // Keys handed to a page whose process ended are gone with it: nothing waits for them.
    connect(view, &WebView::pageProcessEnded, this, [this]() {
        m_handled = m_pageStart = m_handed;
        m_stuckAt = 0;
    });
    connect(view, &WebView::scriptMessageReceived, this, [this](const QString &name, const QJsonValue &body) {
        const QJsonValue keys = body.toObject().value(QStringLiteral("keys"));
        if (name == QLatin1String("contentChangeHandler") && keys.isDouble())
            pageHandled(qint64(keys.toDouble()));
    });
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

bool EditorKeyLedger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        // The widget that takes the page's input is made (and remade) by the engine.
        if (event->type() == QEvent::ChildAdded)
            countWidget(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    // A key or click made while no page is there to take it (its process ended, or it is still
    // being loaded) is handled by no page: nothing waits for it. A page that counts such an
    // input after all is met by `pageHandled`.
    if (m_view && watched == m_view->focusProxy() && changesText(event->type()) && m_view->isPageLoaded())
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

QString EditorKeyLedger::behindKeys(const QString &statement) const
{
    return QStringLiteral("(function () { const run = function () { ") + statement
           + QStringLiteral("; }; if (typeof window.afterEditorKeys === 'function') window.afterEditorKeys(%1, run);"
                            " else run(); })()")
                 .arg(keysHandedToPage());
}

QString EditorKeyLedger::behindKeysAnswering(const QString &expression) const
{
    return QStringLiteral("return await new Promise(function (resolve, reject) { const run = function () { "
                          "try { resolve((") + expression
           + QStringLiteral(")); } catch (e) { reject(e); } }; if (typeof window.afterEditorKeys === 'function') "
                            "window.afterEditorKeys(%1, run); else run(); });")
                 .arg(keysHandedToPage());
}

bool EditorKeyLedger::settle()
{
    return settle(m_timeoutMs);
}

bool EditorKeyLedger::settle(int timeoutMs)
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
    // The user's input waits: a key pressed meanwhile is handed over after this step.
    if (!wait->answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!self)
        return false;
    m_settling = false;
    const bool settled = m_handled >= wanted;
    if (!settled) {
        consoleLog(QStringLiteral("⚠️ The editor page did not handle %1 key(s) in time").arg(wanted - m_handled));
        // Not waited for again until the page has answered; an edit they make still names its
        // document.
        m_stuckAt = wanted;
    }
    return settled;
}
