#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWebEnginePage;

// Knows when the user is acting in a page, and which link they are clicking, so that this link
// alone, once, may leave it, and so that a request needing the user's own input (the microphone)
// is granted once per input. A script of its own, in a script world the page's scripts can
// neither reach nor imitate, reports each input of the user in the main frame and the end of
// that input's handling:
// - a click of the user's pointer (left or middle button) pressed and released on the same link
//   lets that link out; one pressed and released anywhere is the user's input;
// - Return pressed on a focused link lets that link out;
// - Return or Space on a control (a button, a box to tick, a summary) is the user's input.
// The engine's own clicks (a label forwarding its click to its control, a form submitted by
// Return in a text field, Space or Return on a control) are no click on a link; neither is a
// script's click, a made-up event, a timer, or anything after the input's own handling, except
// the navigation to the clicked link itself when its click was not cancelled: the engine may ask
// for that one after the handling (it does for a mail link), so that link alone stays until it
// is taken or the user's next input. A click's handling ends with its dispatch: when the click
// has come back up to the window, or at the node where the page stopped it on its way, or at the
// first click a script makes during it. A key's handling ends where its dispatch ends, or,
// when the engine clicks its control or link after it, where that click's dispatch ends. A
// request made during an input is answered once its handling is seen to end; an input whose
// dispatch the page ended out of sight grants nothing.
// The same script refuses the navigations the engine makes without asking the page's view (to an
// "about:" address), before the page is left.
class ClickedLinkGate : public QObject
{
public:
    explicit ClickedLinkGate(QWebEnginePage *page);

    // Takes the watching script's own console lines (true); any other line is the page's.
    bool takeConsoleMessage(const QString &message);
    // True, once, when `url` is the link of the click being handled.
    bool take(const QUrl &url);
    // The link of the click being handled, taken (for a new window that click opens).
    std::optional<QUrl> takeAny();
    // Answers whether a request of the page came in the handling of the user's own input, once
    // per input: at once when no input is being handled, else once the end of its handling is
    // seen (the request came first: granted) or its handling ended unseen (refused). An answer
    // never comes after the gate is gone.
    void askUserInput(std::function<void(bool granted)> answer);

    // Told of each navigation the page's script refused in the page itself.
    void setRefusedInPage(std::function<void(const QUrl &)> refused) { m_refusedInPage = std::move(refused); }

private:
    struct Held
    {
        int input;
        std::function<void(bool)> answer;
    };
    // Answers the requests held for `input` (0: all of them, refused).
    void answerHeld(int input, bool granted);

    QString m_key;
    int m_click = 0; // the input whose link may still go; 0: none
    QUrl m_link;
    bool m_clickEnded = false; // that input's handling is over: only a navigation to the link takes it
    int m_input = 0; // the input being handled, not yet taken; 0: none
    QList<Held> m_held;
    std::function<void(const QUrl &)> m_refusedInPage;
};
