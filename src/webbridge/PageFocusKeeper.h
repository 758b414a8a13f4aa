#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// A page loaded again (its process ended, or it was made anew) never takes the keyboard focus
// from where the user was typing: the engine gives the view of a page it loads the focus on its
// own. From the moment the page is loaded again until the user clicks into the view or tabs to
// it, or until the page has loaded, focus that comes to the view by any other road goes back to
// the widget that had it (also one in a dialog over the window), and a key that reaches the view
// before then goes there too.
// The engine also activates the view's window then: while a dialog over the window has the
// keyboard, the window takes no activation until the page has loaded (a key the window system
// handed to a window the dialog blocks would be dropped).
class PageFocusKeeper : public QObject
{
public:
    explicit PageFocusKeeper(QWidget *view);
    ~PageFocusKeeper() override;

    // The page is about to be loaded again: the widget that has the focus now keeps it.
    void pageLoadingAgain();
    // The page loaded again has loaded: its window may be activated again, and the view takes
    // the focus as any widget does.
    void pageLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    bool isInView(const QObject *object) const;
    // `keeps` can have the focus back: shown, enabled, in this window or a dialog over it.
    bool canKeep(const QWidget *keeps) const;
    // Gives the focus back to `keeps` (and its window the keyboard, when a dialog's).
    void giveBack(QWidget *keeps);
    // Lets the view's window be activated, or not, from now on.
    void holdWindowBack(bool hold);

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_keeps; // the widget that keeps the focus; none: the view may take it
    QPointer<QWidget> m_heldBack; // the view's window, while it takes no activation
    QPointer<QWidget> m_heldFor;  // the dialog over it that has the keyboard meanwhile
};
