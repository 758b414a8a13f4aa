#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Windows fit the screen they open on: a window is never made larger than the room its screen
// gives windows (the primary screen's before the window first shows).
namespace ScreenFit {

// The screen's area for windows, in the window's own (device-independent) pixels.
QRect availableArea(const QWidget *window);
// `wanted`, made no wider and no taller than that area.
QSize fitted(const QWidget *window, const QSize &wanted);
// `frame` moved (and made no larger than the area) so that it lies within `area`: a window the
// application places is on the screen.
QRect placedWithin(const QRect &frame, const QRect &area);
// Before a dialog first shows: its size (its own choice, else the size its content asks for)
// made to fit the area, never below what its content needs.
void fitDialog(QWidget *dialog);

} // namespace ScreenFit
