#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Writes a page's console lines to the console log at a bounded rate: at most `linesPerWindow`
// lines in each window of `windowMs`; the rest are dropped, and one line at the end of the
// window says how many. A page that posts without end neither fills the disk nor holds up the
// window. Main thread only; the pending count goes with the object.
class PageLogLimiter : public QObject
{
public:
    static constexpr int linesPerWindow = 200;
    static constexpr int windowMs = 1000;

    explicit PageLogLimiter(QObject *parent = nullptr);

    // Logs `text` under `category` when the page is within its allowance, else counts it.
    void log(const QString &text, const QString &category);

    // While a page's message is handled, every console line the handling writes on this thread
    // (a refusal, a failure, the steps of an opening) counts against that page's allowance as
    // its console lines do: a page that floods requests cannot flood the log.
    class Scope
    {
    public:
        explicit Scope(PageLogLimiter &limiter);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        PageLogLimiter *m_previous;
    };
    // The limiter of the page whose message is handled on this thread now, if any.
    static PageLogLimiter *active();

private:
    void reportDropped();

    QElapsedTimer m_window;
    int m_written = 0;
    qint64 m_dropped = 0;
    QString m_droppedCategory;
    QTimer m_report;
};
