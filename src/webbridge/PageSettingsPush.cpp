#include "webbridge/PageSettingsPush.h"

#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "platform/Preferences.h"
#include "platform/WebView.h"
#include "settings/DiagramStyleSettings.h"
#include "settings/NumberedSignalsPreference.h"
#include "webbridge/IndexWebViewManager.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/PageBridgeHost.h"
#include "webbridge/ZoomManager.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <algorithm>

namespace {

// Read as the settings window reads them, so the page draws what the Signals sub-tab shows.
bool showNumberedSignalsSetting()
{
    return NumberedSignalsPreference::show();
}

QString numberedSignalsStyleSetting()
{
    return NumberedSignalsPreference::styleName();
}

// Calls the page's setter when it has one, else sets the page variable.
QString setterScript(const QString &setter, const QString &variable, const QString &literal)
{
    return QStringLiteral("(function() { if (typeof window.") + setter + QStringLiteral(" === 'function') { window.")
           + setter + QLatin1Char('(') + literal + QStringLiteral("); } else { window.") + variable
           + QStringLiteral(" = ") + literal + QStringLiteral("; } })();");
}

} // namespace

PageSettingsPush::PageSettingsPush(PageBridgeHost *host, WebViewBinding indexWebView, WebViewBinding sidebarWebView,
                                   QObject *parent)
    : QObject(parent), m_host(host), m_indexWebView(std::move(indexWebView)), m_sidebarWebView(std::move(sidebarWebView))
{
    qApp->installEventFilter(this);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.observe(QStringLiteral("ShowNumberedSignalsDidChange"), this,
                   [this](const QVariant &, const QVariantMap &info) { handleShowNumberedSignalsChange(info); });
    center.observe(QStringLiteral("NumberedSignalsStyleDidChange"), this,
                   [this](const QVariant &, const QVariantMap &info) { handleNumberedSignalsStyleChange(info); });
}

QString PageSettingsPush::defaultZoomScript()
{
    // Stored in tenths of a percent, read as the settings window reads it (a number, else 10),
    // and held to the bounds the zoom controls keep.
    const double tenths = DiagramStyleSettings::storedValue(StyleSetting::defaultZoomLevel).toDouble();
    const double percent = std::clamp(tenths * 10.0, ZoomManager::minimumPercent, ZoomManager::maximumPercent);
    const QString value = jsNumber(percent);
    return QStringLiteral("(function() { window.defaultZoomLevel = ") + value
           + QStringLiteral("; console.log('🔍 Default zoom level set to: ") + value
           + QStringLiteral("%'); })();");
}

QString PageSettingsPush::numberedSignalsStartScript()
{
    const QString show = jsBool(showNumberedSignalsSetting());
    // The style name is stored text: it goes in as a JSON literal, never spliced raw.
    const QString style = jsonLiteral(numberedSignalsStyleSetting());
    return QStringLiteral("(function() { window.showNumberedSignals = ") + show
           + QStringLiteral("; window.numberedSignalsStyle = ") + style
           + QStringLiteral("; if (typeof window.setShowNumberedSignals === 'function') { window.setShowNumberedSignals(")
           + show
           + QStringLiteral("); } if (typeof window.setNumberedSignalsStyle === 'function') { window.setNumberedSignalsStyle(")
           + style + QStringLiteral("); } })();");
}

bool PageSettingsPush::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        QPointer<PageSettingsPush> self(this);
        QTimer::singleShot(0, this, [self]() {
            if (!self)
                return;
            if (WebView *editor = self->m_sidebarWebView.value())
                self->applyTheme(editor, true);
            if (WebView *diagram = self->m_indexWebView.value())
                self->applyTheme(diagram, true);
        });
    }
    return QObject::eventFilter(watched, event);
}

QString PageSettingsPush::currentTheme()
{
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("dark") : QStringLiteral("light");
}

void PageSettingsPush::applyTheme(WebView *view, bool force)
{
    if (!view)
        return;
    if (!force && !(m_host && m_host->initialFileListLoadComplete())) {
        if (m_webViewsWithThemeInjected.contains(view))
            return;
        m_webViewsWithThemeInjected.insert(view);
    }
    view->evaluateJavaScript(QStringLiteral("if (typeof window.setMacOSTheme === 'function') { window.setMacOSTheme(")
                             + jsonLiteral(currentTheme()) + QStringLiteral("); }"));
}

void PageSettingsPush::pushNumberedSignals(WebView *view)
{
    const bool show = showNumberedSignalsSetting();
    const QString style = numberedSignalsStyleSetting();
    const QString script = setterScript(QStringLiteral("setShowNumberedSignals"), QStringLiteral("showNumberedSignals"), jsBool(show))
                           + setterScript(QStringLiteral("setNumberedSignalsStyle"), QStringLiteral("numberedSignalsStyle"),
                                          jsonLiteral(style));
    view->evaluateJavaScript(script, [show, style](const ScriptResult &r) {
        if (!r.ok)
            consoleLog(QStringLiteral("❌ Error injecting showNumberedSignals settings: ") + r.error);
        else
            consoleLog(QStringLiteral("✅ Injected showNumberedSignals: ") + jsBool(show)
                       + QStringLiteral(", style: ") + style);
    });
}

void PageSettingsPush::pushDiagramStyles(WebView *view)
{
    if (!m_host)
        return;
    if (IndexWebViewManager *styles = m_host->indexWebViewManager())
        styles->applyAll(view);
}

void PageSettingsPush::pushSettingChange(const QString &setter, const QString &variable, const QString &literal,
                                         const QString &shown)
{
    QPointer<PageSettingsPush> self(this);
    QTimer::singleShot(0, this, [self, setter, variable, literal, shown]() {
        if (!self)
            return;
        WebView *view = self->m_indexWebView.value();
        if (!view)
            return;
        view->evaluateJavaScript(setterScript(setter, variable, literal), [variable, shown](const ScriptResult &r) {
            consoleLog(r.ok ? QStringLiteral("✅ Updated ") + variable + QStringLiteral(" to ") + shown
                            : QStringLiteral("❌ Error updating ") + variable + QStringLiteral(": ") + r.error);
        });
    });
}

void PageSettingsPush::handleShowNumberedSignalsChange(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("showNumberedSignals"));
    if (value.typeId() != QMetaType::Bool)
        return;
    pushSettingChange(QStringLiteral("setShowNumberedSignals"), QStringLiteral("showNumberedSignals"),
                      jsBool(value.toBool()), jsBool(value.toBool()));
}

void PageSettingsPush::handleNumberedSignalsStyleChange(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("numberedSignalsStyle"));
    if (value.typeId() != QMetaType::QString)
        return;
    pushSettingChange(QStringLiteral("setNumberedSignalsStyle"), QStringLiteral("numberedSignalsStyle"),
                      jsonLiteral(value.toString()), value.toString());
}
