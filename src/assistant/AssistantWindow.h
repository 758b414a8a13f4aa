#pragma once

#include "assistant/AssistantServices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class RemoteWebView;
class WebView;

// A window of its own holding the assistant component, for trying the assistant beside the main
// window (the main window does not place it). Dictation results go into its page. While
// dictation records, or waits for the microphone to answer, a bar below the page says so and
// offers Stop; closing the window stops it.
// A link that could not be handed to the desktop is said in a bar below the page too.
class AssistantWindow : public QWidget
{
    Q_OBJECT
public:
    AssistantWindow(const QString &address, AssistantServices services = {}, QWidget *parent = nullptr);

    RemoteWebView *view() const { return m_view; }
    // Shows the window beside `mainWindow` (or alone when there is none), on the screen:
    // right of it, else left of it, where the screen has room; else the main window moves to
    // the screen's left edge and both are made narrower (the main window never below its
    // minimum width, nor below 640 px when it was wider; this one never below
    // `minimumBesideWidth`). Only a screen too narrow for both at those widths has this window
    // over the main window's right part.
    void showBeside(QWidget *mainWindow);

    static constexpr int preferredWidth = 460;
    static constexpr int minimumBesideWidth = 320;
    // Raises the window, back on the screen when part of it is off.
    void bringForward();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRecording(bool recording, bool starting);
    // Where the window goes beside `mainWindow` within `area` (its frame's left and top, and
    // its own size); the main window is moved and made narrower when that makes room.
    QRect placeBeside(QWidget *mainWindow, const QRect &area);
    // Moves the window (and makes it smaller when it must) so that its frame lies on its screen.
    void keepOnScreen();
    // Places the window beside the main window again when the main window, grown to a minimum
    // it could not go below (its panes settling after it showed), has come under it.
    void stayBeside();

    QPointer<QWidget> m_besideOf;
    bool m_stayBesideQueued = false;

    QPointer<WebView> m_published;
    RemoteWebView *m_view;
    QWidget *m_recordingBar;
    QLabel *m_recordingLabel;
    QWidget *m_noticeBar;
};
