#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/WebView.h"

// Mirrors the diagram page's zoom in percent for the toolbar: read when observation starts,
// after each toolbar change, and by a 0.1 s poll that only takes moves of more than half a
// percent.
class ZoomLevelObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double zoomLevel READ zoomLevel NOTIFY zoomLevelChanged)
public:
    explicit ZoomLevelObserver(QObject *parent = nullptr);

    static constexpr int pollIntervalMs = 100;

    double zoomLevel() const { return m_zoomLevel; }
    WebView *webView() const { return m_webView; }
    bool isPolling() const { return m_timer && m_timer->isActive(); }

    void startObserving(WebView *view);
    void stopObserving();
    // Reads the page now and stores its value whatever it is.
    void readNow();

    // A polled page value (a factor): kept only when it moves the level by more than 0.5.
    void takePolledFactor(double factor);
    // A page value (a factor) stored as it is.
    void takeFactor(double factor);

signals:
    void zoomLevelChanged(double zoomLevel);

private:
    void poll();
    // Reads the page's zoom factor and hands it to `take`.
    void readPage(void (ZoomLevelObserver::*take)(double));
    void setZoomLevel(double level);

    double m_zoomLevel = 100.0;
    QPointer<QTimer> m_timer;
    QPointer<WebView> m_webView;
};
