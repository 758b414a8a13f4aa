/*
 * Keeps the percent form of a web view's zoom factor by running ZoomManager::readScript and
 * multiplying the factor by 100, so 1.25 becomes 125. zoomLevelChanged fires only when the stored
 * value changes.
 */
#include "webbridge/ZoomLevelObserver.h"

#include "webbridge/ZoomManager.h"

#include <cmath>

ZoomLevelObserver::ZoomLevelObserver(QObject *parent) : QObject(parent) {}

void ZoomLevelObserver::startObserving(WebView *view)
{
    m_webView = view;
    readNow();
    // The read is issued before the old timer goes, so a restart also reads at once; only the
    // timer is replaced.
    stopObserving();
    m_timer = new QTimer(this);
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ZoomLevelObserver::poll);
    m_timer->start();
}

void ZoomLevelObserver::stopObserving()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void ZoomLevelObserver::readNow()
{
    readPage(&ZoomLevelObserver::takeFactor);
}

void ZoomLevelObserver::poll()
{
    readPage(&ZoomLevelObserver::takePolledFactor);
}

void ZoomLevelObserver::readPage(void (ZoomLevelObserver::*take)(double))
{
    if (!m_webView)
        return;
    // An answer may come after this observer is gone. The guard drops it, and result.ok drops
    // failed scripts.
    QPointer<ZoomLevelObserver> self(this);
    m_webView->evaluateJavaScript(ZoomManager::readScript(), [self, take](const ScriptResult &result) {
        if (!self || !result.ok)
            return;
        if (const std::optional<double> factor = ZoomManager::numberFrom(result.value))
            (self.data()->*take)(*factor);
    });
}

void ZoomLevelObserver::takePolledFactor(double factor)
{
    const double level = factor * 100.0;
    // From 100, a polled factor of 1.004 gives 100.4, a change of 0.4, so it is ignored.
    if (std::abs(level - m_zoomLevel) > 0.5)
        setZoomLevel(level);
}

void ZoomLevelObserver::takeFactor(double factor)
{
    setZoomLevel(factor * 100.0);
}

void ZoomLevelObserver::setZoomLevel(double level)
{
    if (level == m_zoomLevel)
        return;
    m_zoomLevel = level;
    emit zoomLevelChanged(level);
}
