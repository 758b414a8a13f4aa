/*
 * Keeps window sizes and positions within the room a screen leaves for windows, leaving them
 * unchanged when no area is known.
 */
#include "platform/ScreenFit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenFit {

QRect availableArea(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize fitted(const QWidget *window, const QSize &wanted)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return wanted;
    return wanted.boundedTo(area.size());
}

QRect placedWithin(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(area.size());
    // right() is left + width - 1, so for an area spanning 0..1919 and a frame 800 wide, x can be
    // at most 1120.
    const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), area.top(), area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

void fitDialog(QWidget *dialog)
{
    const QSize wanted = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : dialog->sizeHint();
    // Expanding after fitting lets the minimum size hint win over the screen bound.
    dialog->resize(fitted(dialog, wanted).expandedTo(dialog->minimumSizeHint()));
}

} // namespace ScreenFit
