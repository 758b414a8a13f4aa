#include "platform/InputDuringWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

InputDuringWait::InputDuringWait()
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputDuringWait::~InputDuringWait()
{
    if (m_taking)
        QCoreApplication::instance()->removeEventFilter(this);
}

std::vector<InputDuringWait::Input> InputDuringWait::take()
{
    if (std::exchange(m_taking, false))
        QCoreApplication::instance()->removeEventFilter(this);
    return std::exchange(m_taken, {});
}

bool InputDuringWait::isUserInput(int type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

void InputDuringWait::deliverOlder(QObject *receiver, QEvent *event)
{
    const bool before = std::exchange(m_delivering, true);
    QCoreApplication::sendEvent(receiver, event);
    m_delivering = before;
}

bool InputDuringWait::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_taking || m_delivering)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as the key it is: no shortcut fires inside the step.
        event->accept();
        return true;
    }
    if (!isUserInput(event->type()))
        return false;
    // The first receiver that sees it (the window, for what the window system delivers) gets it
    // back, and passes it on as it would have.
    m_taken.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
    return true;
}
