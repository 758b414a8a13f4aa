#include "mainwindow/RightPane.h"

#include <algorithm>

void RightPane::setWidths(int wanted, int least)
{
    setMaximumWidth(wanted);
    setMinimumWidth(std::min(wanted, least));
    updateGeometry();
}

QSize RightPane::sizeHint() const
{
    return QSize(maximumWidth(), QWidget::sizeHint().height());
}
