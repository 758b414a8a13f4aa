/*
 * Returns the first visible top-level widget whose orvintaMainWindow property is true, else null.
 */
#include "platform/ShownMainWindow.h"

#include <QApplication>
#include <QWidget>

QWidget *shownMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("orvintaMainWindow").toBool())
            return w;
    return nullptr;
}
