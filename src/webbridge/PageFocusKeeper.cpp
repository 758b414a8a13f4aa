#include "webbridge/PageFocusKeeper.h"

#include "platform/ConsoleLog.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

PageFocusKeeper::PageFocusKeeper(QWidget *view) : QObject(view), m_view(view)
{
    watch(view);
    for (QWidget *child : view->findChildren<QWidget *>())
        watch(child);
}

PageFocusKeeper::~PageFocusKeeper()
{
    holdWindowBack(false);
}

void PageFocusKeeper::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->removeEventFilter(this); // never twice
    object->installEventFilter(this);
}

bool PageFocusKeeper::isInView(const QObject *object) const
{
    if (!m_view || !object || !object->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(object);
    return widget == m_view || m_view->isAncestorOf(widget);
}

void PageFocusKeeper::pageLoadingAgain()
{
    QWidget *focus = QApplication::focusWidget();
    m_keeps = focus && !isInView(focus) ? focus : nullptr;
    // The user types into a dialog over the window: the window stays behind it.
    holdWindowBack(m_keeps && m_view && m_keeps->window() != m_view->window() && canKeep(m_keeps));
}

void PageFocusKeeper::pageLoaded()
{
    holdWindowBack(false);
    // The engine has given the page loaded again the focus by then: from the loop on, the
    // view takes the focus as any widget does (the app's own steps give it).
    QTimer::singleShot(0, this, [this, keeps = m_keeps]() {
        if (m_keeps == keeps)
            m_keeps = nullptr;
    });
}

void PageFocusKeeper::holdWindowBack(bool hold)
{
    QWidget *window = hold ? m_view->window() : m_heldBack.data();
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (handle)
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, hold);
    if (m_heldFor)
        m_heldFor->removeEventFilter(this);
    m_heldBack = hold && handle ? window : nullptr;
    m_heldFor = hold && handle ? m_keeps->window() : nullptr;
    // Until the dialog goes: then the window is the one activated.
    if (m_heldFor)
        m_heldFor->installEventFilter(this);
}

bool PageFocusKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (m_heldFor && watched == m_heldFor) {
        if (event->type() == QEvent::Hide)
            holdWindowBack(false);
        return false;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The widget that takes the page's input is made (and remade) by the engine.
        if (watched == m_view)
            watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The user clicked into the page: it may have the focus from now on.
        m_keeps = nullptr;
        // Before the engine has made the widget of the page loaded again, the click lands on the
        // view itself, which takes no focus by a click: it takes it here, so the keys typed next
        // are the page's (held for it until it holds its text), not the widget's the user left.
        if (watched == m_view && !m_view->focusProxy() && !m_view->hasFocus())
            m_view->setFocus(Qt::MouseFocusReason);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod: {
        // A key that reaches the view before the focus is back (the engine gave it the focus a
        // moment ago) goes where the user was typing, as the keys after it do.
        QWidget *keeps = m_keeps;
        if (!keeps || watched != QApplication::focusWidget() || !isInView(watched) || !canKeep(keeps))
            break;
        giveBack(keeps);
        QCoreApplication::sendEvent(keeps, event);
        return true;
    }
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (!m_keeps || reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            m_keeps = nullptr;
            break;
        }
        if (!canKeep(m_keeps))
            break;
        // At once, and again from the loop: the engine may still be giving the focus.
        giveBack(m_keeps);
        QPointer<QWidget> keeps = m_keeps;
        QTimer::singleShot(0, this, [this, keeps]() {
            if (keeps && m_keeps == keeps && (isInView(QApplication::focusWidget()) || keeps->window() != QApplication::activeWindow()))
                giveBack(keeps);
        });
        break;
    }
    default:
        break;
    }
    return false;
}

bool PageFocusKeeper::canKeep(const QWidget *keeps) const
{
    // A widget of this window, or of a dialog over it (a Save As name field).
    return keeps && m_view && keeps->isVisible() && keeps->isEnabled()
           && (keeps->window() == m_view->window() || keeps->window()->isModal() || keeps->window()->parentWidget());
}

void PageFocusKeeper::giveBack(QWidget *keeps)
{
    QWidget *window = keeps->window();
    const bool focusInView = isInView(QApplication::focusWidget());
    if (!focusInView && window == QApplication::activeWindow() && keeps->hasFocus())
        return;
    consoleLog(QStringLiteral("🎯 A page loaded again took the focus; it goes back where the user was typing"));
    if (window != m_view->window() && window != QApplication::activeWindow())
        window->activateWindow();
    keeps->setFocus(Qt::OtherFocusReason);
}
