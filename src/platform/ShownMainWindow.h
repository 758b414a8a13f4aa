#pragma once

class QWidget;

// The application's main window while it is shown (the window marked "orvintaMainWindow"), or
// none: what a question or a dialog about the document shows over, whichever window is active.
QWidget *shownMainWindow();
