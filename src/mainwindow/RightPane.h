#pragma once

#include <QWidget>

// The main window's right pane. It asks for the width it is given; a window with less room
// narrows it, down to its minimum, so the pane never holds the window wider than the screen or
// a window beside it leaves.
class RightPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The width the pane takes while the window has room, and the least it narrows to.
    void setWidths(int wanted, int least);
    QSize sizeHint() const override;
};
