#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/WebView.h"

class PageBridgeHost;
class QLabel;
class QToolButton;
class ZoomLevelObserver;

// The zoom controls of the main window's toolbar: Zoom In, Zoom Out, Reset Zoom and the
// percentage. Its buttons hold the page between 50 and 150 percent; a value that arrives with
// "ZoomLevelDidChange" (menus and keys) is applied as it comes. Without a page of its own it
// works on the diagram page registered with the application (`host`, when given).
class ZoomControlsToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomControlsToolbar(PageBridgeHost *host = nullptr, QWidget *parent = nullptr);

    static constexpr double minimumPercent = 50.0;
    static constexpr double maximumPercent = 150.0;

    ZoomLevelObserver *zoomObserver() const { return m_observer; }
    WebView *indexWebView() const { return m_indexWebView; }
    void setIndexWebView(WebView *view);

    void setZoom(double percent);
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // The percentages the buttons set from a zoom level.
    static double zoomInTarget(double level);
    static double zoomOutTarget(double level);
    // The label's text for a zoom level ("110%" for 110.4).
    static QString percentText(double level);

    QToolButton *zoomInButton() const { return m_zoomIn; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QToolButton *resetButton() const { return m_reset; }
    QLabel *percentLabel() const { return m_label; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    WebView *target() const;
    void startObservingTarget();
    // Applies a zoom the user chose with a button and tells the application, as the menus do.
    void choose(double percent);

    QPointer<PageBridgeHost> m_host;
    ZoomLevelObserver *m_observer;
    QPointer<WebView> m_indexWebView;
    QToolButton *m_zoomIn;
    QToolButton *m_zoomOut;
    QToolButton *m_reset;
    QLabel *m_label;
};
