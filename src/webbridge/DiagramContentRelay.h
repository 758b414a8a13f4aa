#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <optional>

class IndexWebViewManager;
class WebView;

// Hands texts to the diagram page, one at a time. While the page is drawing one text, newer
// texts wait here and only the newest is sent once the page is done, so a burst of typing never
// makes the page draw the states in between. Each text goes out in one trip together with the
// style push that precedes its drawing (sent with a whole text, and with a change only when the
// push differs from the last one).
//
// Once the page has confirmed that it holds a text (each text sent carries a number the page
// echoes), the next one goes out as the change between the two: where it starts, how many
// characters it removes and what it inserts, checked on the page against the held text's number
// and length. A page that holds something else (reloaded, or a text that never arrived) refuses
// the change, and the text is then sent whole.
class DiagramContentRelay : public QObject
{
    Q_OBJECT
public:
    // The relay of a diagram web view (created on first use, owned by the view). `styles`, when
    // given, is the style push sent ahead of every text from then on.
    static DiagramContentRelay *forView(WebView *view, IndexWebViewManager *styles = nullptr);

    void send(const QString &text);
    // A text was shown in the page another way (the document opened, a text read again from
    // disk): a text still waiting here is older and is not drawn over it.
    void shownElsewhere() { m_pending.reset(); }

    // Timestamps (ms since the epoch) of the last text's passage, for the benchmarks.
    struct Timings
    {
        qint64 receivedAt = 0; // handed to the relay
        qint64 sentAt = 0;     // sent to the page
        qint64 doneAt = 0;     // the page reported the script done
        int skipped = 0;       // texts replaced by a newer one before they were sent
    };
    Timings timings() const { return m_timings; }

    // One edit between two texts: `removed` characters from `start` replaced by `inserted`. The
    // common start and end are as long as they can be without splitting a surrogate pair.
    struct Change
    {
        qsizetype start = 0;
        qsizetype removed = 0;
        QString inserted;
    };
    static Change changeBetween(const QString &before, const QString &after);

    // The script that hands one whole text, numbered `number`, to the page; its value is the
    // number the page now holds (null from a page that keeps no number).
    static QString contentScript(const QString &text, qint64 number);
    // The script that changes the page's text `baseNumber` (of `baseLength` characters) into text
    // `number`; its value is `number` when the page applied it, else -1.
    static QString changeScript(qint64 baseNumber, qsizetype baseLength, const Change &change, qint64 number);

private:
    explicit DiagramContentRelay(WebView *view);
    void flush();

    QPointer<WebView> m_view;
    QPointer<IndexWebViewManager> m_styles;
    std::optional<QString> m_pending;
    // the style push last sent to the page
    QString m_pushedStyles;
    // the text the page confirmed it holds, and its number; unknown while a script is in flight
    std::optional<QString> m_held;
    qint64 m_heldNumber = 0;
    qint64 m_lastNumber = 0;
    bool m_inFlight = false;
    QElapsedTimer m_sentClock;
    Timings m_timings;
};
