#pragma once

#include <QElapsedTimer>
#include <QString>

// Takes a page's requests at a bounded rate, so that a page posting without end cannot keep the
// window from answering the user: in each window of `windowMs`, requests worth at most
// `unitsPerWindow` units. A request is worth one unit, and a request whose work grows with what
// it names (a list of files) is charged more as it does it. A request past the allowance is
// refused, and the log says so once per flood: a page that keeps posting is not said again until
// it has kept within its allowance for a whole window. Main thread only.
class PageRequestAllowance
{
public:
    static constexpr int windowMs = 1000;
    static constexpr int unitsPerWindow = 100;
    // What naming this many files to a page is worth, beyond the request's own unit.
    static constexpr int filesPerUnit = 50;

    // `page` names the page in the log ("The assistant page").
    explicit PageRequestAllowance(QString page);

    // Takes one request when the page is within its allowance; false, once logged for the
    // flood, when it is not.
    bool admit();
    // Charges the request being handled for the `files` it looked at to name some to the page.
    void chargeFiles(qsizetype files);

private:
    void startWindowIfDue();

    QString m_page;
    QElapsedTimer m_window;
    qint64 m_used = 0;
    bool m_refusedInWindow = false;
    bool m_floodSaid = false;
};
