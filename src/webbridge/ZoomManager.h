#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>

#include "platform/WebView.h"
#include "webbridge/WebViewBinding.h"

// Zoom of the diagram page in steps of ten percent, between 50 and 300 percent. The page owns
// the zoom; after each change the manager posts "ZoomLevelDidChange" with "zoomPercent".
// It works on `indexWebView`, else on the diagram page registered with the application
// (`registeredDiagram`, handed in by its owner).
class ZoomManager : public QObject
{
    Q_OBJECT
public:
    explicit ZoomManager(QObject *parent = nullptr, WebViewBinding registeredDiagram = {});
    QPointer<WebView> indexWebView;

    static constexpr double minimumPercent = 50.0;
    static constexpr double maximumPercent = 300.0;
    static inline const QString zoomLevelDidChange = QStringLiteral("ZoomLevelDidChange");
    static inline const QString zoomPercentKey = QStringLiteral("zoomPercent");

    void resetZoom();
    void zoomIn();
    void zoomOut();

    // The page script that steps the zoom by `step` (+10 or -10) and returns the new percent.
    static QString stepScript(int step);
    // Reads the page's zoom as a factor (1.0 for 100 percent).
    static QString readScript();
    // A script result that is a number, or none.
    static std::optional<double> numberFrom(const QVariant &value);

private:
    WebView *target() const;
    void step(int step, const QString &missingMessage, const QString &doneMessage);

    WebViewBinding m_registeredDiagram;
};
