#include "mainwindow/RightPane.h"

#include <QLayout>

#include <algorithm>

void RightPane::setWidths(int wanted, int least)
{
    setMaximumWidth(wanted);
    setMinimumWidth(std::min(wanted, least));
    updateGeometry();
    // Laid out at once, as a pane of a fixed width is: a drag of its handle or a step of its
    // animation shows in the same turn.
    if (QWidget *holder = parentWidget(); holder && holder->layout())
        holder->layout()->activate();
}

QSize RightPane::sizeHint() const
{
    return QSize(maximumWidth(), QWidget::sizeHint().height());
}
