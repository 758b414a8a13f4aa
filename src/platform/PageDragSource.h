#pragma once

class QDropEvent;

// Where a drag being dropped started. A drag out of one of the application's own web views
// carries what the page's script put in it (addresses of files and folders among it): it is the
// page's, not a file the user is handing over, and brings no files.
namespace PageDragSource {

// True when the drag started in a web view of this application (a page, or a widget of one).
bool startedInAPage(const QDropEvent *event);

} // namespace PageDragSource
