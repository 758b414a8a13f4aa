#pragma once

#include "assistant/AssistantServices.h"

#include <QPointer>
#include <QWidget>

class RemoteWebView;
class WebView;

// A window of its own holding the assistant component, for trying the assistant beside the main
// window (the main window does not place it). Dictation results go into its page. While
// dictation records, a bar below the page says so and offers Stop; closing the window stops it.
// A link that could not be handed to the desktop is said in a bar below the page too.
class AssistantWindow : public QWidget
{
    Q_OBJECT
public:
    AssistantWindow(const QString &address, AssistantServices services = {}, QWidget *parent = nullptr);

    RemoteWebView *view() const { return m_view; }
    // Shows the window to the right of `mainWindow` (or alone when there is none), on the
    // screen.
    void showBeside(QWidget *mainWindow);
    // Raises the window, back on the screen when part of it is off.
    void bringForward();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showRecording(bool recording);
    // Moves the window (and makes it smaller when it must) so that its frame lies on its screen.
    void keepOnScreen();

    QPointer<WebView> m_published;
    RemoteWebView *m_view;
    QWidget *m_recordingBar;
    QWidget *m_noticeBar;
};
