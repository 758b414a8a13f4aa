#pragma once

#include <QString>

// The answers to a page's alert, confirm and prompt, given without any window: a dialog of the
// page would sit over the whole window, and one in a loop would lock the user out of their
// work. An alert is ignored, a confirm answered "no", a prompt left without an answer; the
// first of them is logged. The engine's own question before a page is left is answered "leave":
// leaving is the page's matter, and the view decides where it may go. That question is known by
// its kind, never by its words: a page's own confirm in the same words is answered "no".
class WindowlessDialogs
{
public:
    // `page` names the page in the log line.
    explicit WindowlessDialogs(QString page);

    void alert();
    bool confirm(const QString &message);
    bool prompt();

private:
    void note();

    QString m_page;
    bool m_noted = false;
};
