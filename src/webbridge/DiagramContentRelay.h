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
// style push that precedes every drawing.
class DiagramContentRelay : public QObject
{
    Q_OBJECT
public:
    // The relay of a diagram web view (created on first use, owned by the view). `styles`, when
    // given, is the style push sent ahead of every text from then on.
    static DiagramContentRelay *forView(WebView *view, IndexWebViewManager *styles = nullptr);

    void send(const QString &text);

    // Timestamps (ms since the epoch) of the last text's passage, for the benchmarks.
    struct Timings
    {
        qint64 receivedAt = 0; // handed to the relay
        qint64 sentAt = 0;     // sent to the page
        qint64 doneAt = 0;     // the page reported the script done
        int skipped = 0;       // texts replaced by a newer one before they were sent
    };
    Timings timings() const { return m_timings; }

    // The script that hands one text to the page's receiveContent.
    static QString contentScript(const QString &text);

private:
    explicit DiagramContentRelay(WebView *view);
    void flush();

    QPointer<WebView> m_view;
    QPointer<IndexWebViewManager> m_styles;
    std::optional<QString> m_pending;
    bool m_inFlight = false;
    QElapsedTimer m_sentClock;
    Timings m_timings;
};
