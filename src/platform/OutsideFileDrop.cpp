/*
 * Chooses copy or link, never move, for drops from other programs, and accepts or ignores the
 * event with that action.
 */
#include "platform/OutsideFileDrop.h"

#include <QDropEvent>

Qt::DropAction OutsideFileDrop::action(const QDropEvent *event)
{
    const Qt::DropActions offered = event->possibleActions();
    const Qt::DropAction proposed = event->proposedAction();
    // A proposed copy or link is kept as it is; a proposed move falls through to whatever else is
    // offered.
    if (proposed == Qt::CopyAction || proposed == Qt::LinkAction)
        return proposed;
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool OutsideFileDrop::accept(QDropEvent *event)
{
    const Qt::DropAction taken = action(event);
    if (taken == Qt::IgnoreAction) {
        refuse(event);
        return false;
    }
    event->setDropAction(taken);
    event->accept();
    return true;
}

void OutsideFileDrop::refuse(QDropEvent *event)
{
    // Setting IgnoreAction before ignoring tells the source that nothing was taken.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}
