#pragma once

#include <QString>

// Takes a page's requests at a bounded rate, so that a page posting without end cannot keep the
// window from answering the user. The page may ask `unitsPerSecond` units a second, and up to
// `burstUnits` at once after a pause. A request is worth one unit, and it is charged more for
// what it costs as it goes to do it: a file it makes or opens (the file shown changes) is worth
// `fileChangeUnits`, so that a page makes or opens a few files a second at most, and naming
// files to the page grows with the files it looked at, never past half the burst. A request that
// may make or open a file is taken only while a file change's worth is left. A request past the
// allowance is refused, and the log says so once per flood: a page that keeps posting is not said
// again until it has kept within its allowance for a second.
//
// Requests are counted when the page asked them, not when the window gets to them: the page's
// messages come one at a time, so that a flood of requests that each take the window a while
// would otherwise be taken, slowly and all of them, for minutes. When a request was asked is the
// page's word (WebView's `postedAt`), held to what the window saw: never before the page's
// previous request, nor after the window got it. A pause refills the allowance only as long as
// both the page's clock and the window's say it lasted: a page that says its requests were asked
// far apart while they reach the window back to back gains nothing by it. Main thread only.
class PageRequestAllowance
{
public:
    static constexpr int unitsPerSecond = 100;
    static constexpr int burstUnits = unitsPerSecond;
    // A file made or opened: four a second.
    static constexpr int fileChangeUnits = unitsPerSecond / 4;
    // Naming this many files to a page is worth a unit, beyond the request's own; a listing is
    // worth half the burst at most, whatever the list, so that a page that lists the files and
    // reads one at a human pace is never refused.
    static constexpr int filesPerUnit = 50;
    static constexpr int mostListingUnits = burstUnits / 2;

    // `page` names the page in the log ("The assistant page").
    explicit PageRequestAllowance(QString page);

    // Takes a request the page says it asked at `postedAt` (milliseconds since the epoch; NaN
    // when it said nothing) when the page is within its allowance, with `needed` units left
    // (a file change's worth for a request that may make or open a file): it uses one unit;
    // false, once logged for the flood, when it is not. `now` is the window's clock
    // (milliseconds since the epoch), the current time when not given.
    bool admit(double postedAt, int needed = 1);
    bool admit(double postedAt, int needed, qint64 now);
    // Charges the request being handled for the `files` it looked at to name some to the page.
    void chargeFiles(qsizetype files);
    // Charges the request being handled for a file it goes on to make or open. It is charged as
    // it is handed on, not when the file is made: the file waits its turn behind a question or
    // a dialog, and a flood must not pass the allowance meanwhile. A request that then made or
    // opened nothing is given the charge back (`returnFileChange`).
    void chargeFileChange();
    void returnFileChange();

    // The answer to a request refused here that needed `needed` units.
    static QString refusal(int needed);

private:
    QString m_page;
    double m_units = burstUnits;
    // When the page last asked (its word, held as above) and when the window got it.
    qint64 m_lastAsked = -1;
    qint64 m_lastTaken = -1;
    // The same of the last refused request; -1 while none was.
    qint64 m_refusedAsked = -1;
    qint64 m_refusedTaken = -1;
};
