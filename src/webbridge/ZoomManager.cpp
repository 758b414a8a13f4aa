/*
 * Steps and resets the diagram page's zoom by running scripts in the target view. It then posts
 * ZoomLevelDidChange with zoomPercent and no sender, so listeners such as the toolbar apply the
 * value. The page does the stepping and clamping itself; this side only reads back the percent
 * that the step script returns.
 */
#include "webbridge/ZoomManager.h"

#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QCoreApplication>
#include <QTimer>

namespace {
const QString kCategory = QStringLiteral("ZoomManager");
}

ZoomManager::ZoomManager(QObject *parent, WebViewBinding registeredDiagram)
    : QObject(parent), m_registeredDiagram(std::move(registeredDiagram))
{
}

WebView *ZoomManager::target() const
{
    // An assigned indexWebView wins; otherwise the binding's getter decides, and an empty binding
    // gives no view.
    if (indexWebView)
        return indexWebView;
    return m_registeredDiagram.value();
}

QString ZoomManager::readScript()
{
    return QStringLiteral("(function() { if (typeof window.getCurrentZoomLevel === 'function') { "
                          "return window.getCurrentZoomLevel(); } if (typeof window.currentZoom !== 'undefined') { "
                          "return window.currentZoom; } return 1.0; })()");
}

QString ZoomManager::stepScript(int step)
{
    // Worked: a page at 1.04 gives current 104, rounded 100, new 110. At 45, JavaScript rounds 4.5
    // up to 5, so 50 minus 10 is raised back to 50.
    const QString next = step > 0 ? QStringLiteral("Math.min(300, rounded + 10)") : QStringLiteral("Math.max(50, rounded - 10)");
    return QStringLiteral("(function() { let current = 100; "
                          "if (typeof window.getCurrentZoomLevel === 'function') { "
                          "current = Math.round(window.getCurrentZoomLevel() * 100); } "
                          "else if (typeof window.currentZoom !== 'undefined') { "
                          "current = Math.round(window.currentZoom * 100); } "
                          "const rounded = Math.round(current / 10) * 10; const newZoom = ")
           + next
           + QStringLiteral("; if (typeof window.setZoomLevel === 'function') { window.setZoomLevel(newZoom); } "
                            "return newZoom; })()");
}

std::optional<double> ZoomManager::numberFrom(const QVariant &value)
{
    // Only numeric result types count; a string, boolean or null from the page gives none.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

void ZoomManager::resetZoom()
{
    if (WebView *view = target())
        view->evaluateJavaScript(
            QStringLiteral("if (typeof window.setZoomLevel === 'function') { window.setZoomLevel(100); }"),
            [](const ScriptResult &) {});
    else
        consoleLog(QStringLiteral("⚠️ Cannot reset zoom: indexWebView is nil"), kCategory);
    // The notice goes out with 100 even when no view was found.
    NotificationCenter::defaultCenter().post(zoomLevelDidChange, {}, {{zoomPercentKey, 100.0}});
    consoleLog(QStringLiteral("🔄 Zoom level reset to 100%"), kCategory);
}

void ZoomManager::step(int step, const QString &missingMessage, const QString &doneMessage)
{
    if (WebView *view = target()) {
        QPointer<ZoomManager> self(this);
        view->evaluateJavaScript(stepScript(step), [self](const ScriptResult &result) {
            if (!result.ok)
                return;
            const std::optional<double> number = numberFrom(result.value);
            if (!number)
                return;
            const double percent = *number;
            // The notice is posted from a zero-delay timer on qApp, so listeners run on a later
            // event-loop turn rather than inside the script callback. A failed script or a
            // non-numeric result posts nothing.
            QTimer::singleShot(0, qApp, [percent]() {
                NotificationCenter::defaultCenter().post(zoomLevelDidChange, {}, {{zoomPercentKey, percent}});
            });
        });
    } else {
        consoleLog(missingMessage, kCategory);
    }
    // Logged at once, whether or not a view was found, before the page has answered.
    consoleLog(doneMessage, kCategory);
}

void ZoomManager::zoomIn()
{
    step(+10, QStringLiteral("⚠️ Cannot increase zoom: indexWebView is nil"), QStringLiteral("🔍 Zoom level increased"));
}

void ZoomManager::zoomOut()
{
    step(-10, QStringLiteral("⚠️ Cannot decrease zoom: indexWebView is nil"), QStringLiteral("🔎 Zoom level decreased"));
}
