#pragma once

#include <Qt>

class QDropEvent;

// The action a drop of the user's files from another program (a file manager) is taken with.
// The application lists dropped files where they are and never moves one: it never answers a
// move, which would tell the program the files came from that they are gone from their place
// (a program may then remove them). A proposed move is taken as a copy, else as a link, when the
// program offers one; a drag that offers a move alone is refused.
namespace OutsideFileDrop {

// The action to take the drop with; Qt::IgnoreAction when the drag offers none the app can take.
Qt::DropAction action(const QDropEvent *event);

// Accepts the drag or drop (enter, move and drop events alike) with that action, or ignores it;
// true when it was accepted.
bool accept(QDropEvent *event);

// Refuses a drag or drop: nothing is taken with it.
void refuse(QDropEvent *event);

} // namespace OutsideFileDrop
