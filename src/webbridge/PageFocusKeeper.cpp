#include "webbridge/PageFocusKeeper.h"

#include "platform/ConsoleLog.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

PageFocusKeeper::PageFocusKeeper(QWidget *view) : QObject(view), m_view(view)
{
    watch(view);
    for (QWidget *child : view->findChildren<QWidget *>())
        watch(child);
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
}

bool PageFocusKeeper::eventFilter(QObject *watched, QEvent *event)
{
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
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (!m_keeps || reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            m_keeps = nullptr;
            break;
        }
        if (!m_keeps->isVisible() || !m_keeps->isEnabled() || m_keeps->window() != m_view->window())
            break;
        // From the loop: the engine is still giving the focus.
        QPointer<QWidget> keeps = m_keeps;
        QPointer<QWidget> view = m_view;
        QTimer::singleShot(0, this, [this, keeps, view]() {
            QWidget *focus = QApplication::focusWidget();
            if (!keeps || !view || !isInView(focus) || m_keeps != keeps)
                return;
            consoleLog(QStringLiteral("🎯 A page loaded again took the focus; it goes back where the user was typing"));
            keeps->setFocus(Qt::OtherFocusReason);
        });
        break;
    }
    default:
        break;
    }
    return false;
}
