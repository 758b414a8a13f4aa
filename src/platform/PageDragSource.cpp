#include "platform/PageDragSource.h"

#include <QDropEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

bool PageDragSource::startedInAPage(const QDropEvent *event)
{
    // A drag from another program has no source here; one of this program names the object it
    // started from.
    for (const QObject *object = event ? event->source() : nullptr; object; object = object->parent())
        if (qobject_cast<const QWebEngineView *>(object) || qobject_cast<const QWebEnginePage *>(object))
            return true;
    return false;
}
