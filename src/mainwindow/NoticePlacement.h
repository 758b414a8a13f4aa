#pragma once

#include <QRect>
#include <QSize>
#include <functional>

// Where the window's notice goes. With nothing over the window it sits in the middle. Dialogs
// opened over the window are windows of their own, drawn above it: the notice stays in the main
// window, where it never covers a dialog's text or buttons, and moves to the part of the window
// the dialogs leave free (above them, below, left or right, the first where it shows whole, else
// the largest), so it is not left under them either.
namespace NoticePlacement {

// The notice's size within an area, and whether all of its text shows there.
struct Fit
{
    QSize size;
    bool whole = true;
};

// The margin kept between the notice and the edges of its area.
constexpr int margin = 8;

// The area the notice goes in. `window`: the window's rectangle; `covered`: the part of it the
// dialogs take (empty: none); `fitIn` sizes the notice for an area.
QRect area(const QRect &window, const QRect &covered, const std::function<Fit(const QSize &)> &fitIn);

// The notice's rectangle in the middle of its area, kept off the area's edges.
QRect centredIn(const QRect &area, const QSize &size);

} // namespace NoticePlacement
