/*
 * Places the window's notice. area() clips the dialogs' rectangle to the window and tests the four
 * strips around it with the caller's fitIn. centredIn() then sets the notice's rectangle within
 * the chosen area.
 */
#include "mainwindow/NoticePlacement.h"

#include <QList>
#include <optional>

QRect NoticePlacement::centredIn(const QRect &area, const QSize &size)
{
    // The qMax keeps the notice off the area's left and top edges. Example: in an area 400 wide at
    // x 100, a notice 300 wide lands at 150, while one 500 wide lands at 108 and runs past the
    // right edge.
    const int x = area.x() + qMax(NoticePlacement::margin, (area.width() - size.width()) / 2);
    const int y = area.y() + qMax(NoticePlacement::margin, (area.height() - size.height()) / 2);
    return QRect(QPoint(x, y), size);
}

QRect NoticePlacement::area(const QRect &window, const QRect &covered, const std::function<Fit(const QSize &)> &fitIn)
{
    // A dialog reaching past the window counts only where it overlaps it.
    const QRect taken = covered & window;
    if (taken.isEmpty())
        return window;
    // The strips above, below, left and right of the taken part each span the whole window the
    // other way, so they overlap at the corners. The +1 is there because QRect's bottom and right
    // are inclusive. A strip is empty or negative where the taken part touches that edge.
    const QList<QRect> free = {
        QRect(window.left(), window.top(), window.width(), taken.top() - window.top()),
        QRect(window.left(), taken.bottom() + 1, window.width(), window.bottom() - taken.bottom()),
        QRect(window.left(), window.top(), taken.left() - window.left(), window.height()),
        QRect(taken.right() + 1, window.top(), window.right() - taken.right(), window.height()),
    };
    std::optional<QRect> largest;
    for (const QRect &part : free) {
        // A strip no wider or taller than both margins together leaves no room inside, so it is
        // skipped.
        if (part.width() <= 2 * margin || part.height() <= 2 * margin)
            continue;
        if (fitIn(part.size()).whole)
            return part;
        // The first strip where the notice fits whole wins, in the order above, below, left,
        // right. Otherwise the largest area wins, multiplied in 64 bits.
        if (!largest || qint64(part.width()) * part.height() > qint64(largest->width()) * largest->height())
            largest = part;
    }
    // The dialogs take the whole window: the notice waits in the middle, under them, and is
    // read once they close.
    return largest.value_or(window);
}
