#include "webbridge/IndexWebViewManager.h"

#include "platform/Preferences.h"
#include "platform/WebView.h"
#include "settings/DiagramStyleSettings.h"
#include "settings/NumberedSignalsPreference.h"
#include "settings/StyleValueSets.h"
#include "platform/PageLiteral.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

QString key(const QString &tail)
{
    return IndexWebViewManager::keyPrefix + tail;
}

QString storedText(const QString &tail, const QString &fallback)
{
    return Preferences::standard().stringValue(key(tail), fallback);
}

// A stored number inside [low, high] (bounds included) is used as it is; anything else, an
// absent key included, becomes the fallback (the value the settings window shows for it).
double rangedNumber(const QString &tail, double low, double high, double fallback)
{
    if (!Preferences::standard().contains(key(tail)))
        return fallback;
    const double value = Preferences::standard().doubleValue(key(tail), fallback);
    return (std::isfinite(value) && value >= low && value <= high) ? value : fallback;
}

bool storedFlag(const QString &tail)
{
    return Preferences::standard().boolValue(key(tail), false);
}

QString cssSet(const QString &name, const QString &valueLiteral)
{
    return QStringLiteral("document.documentElement.style.setProperty(") + jsonLiteral(name) + QStringLiteral(", ")
           + valueLiteral + QStringLiteral(");");
}

QString iife(const QString &body)
{
    return QStringLiteral("(function() { ") + body + QStringLiteral(" })();");
}

QString pixels(double value)
{
    return jsonLiteral(jsNumber(value) + QStringLiteral("px"));
}

const QString kRedraw = QStringLiteral(
    "if (window.previousContent && typeof window.receiveContent === 'function') { "
    "window.receiveContent(window.previousContent); }");

} // namespace

IndexWebViewManager::IndexWebViewManager(QObject *parent, WebViewBinding registeredDiagram)
    : QObject(parent), m_registeredDiagram(std::move(registeredDiagram))
{
}

WebView *IndexWebViewManager::target(WebView *view) const
{
    if (view)
        return view;
    if (indexWebView)
        return indexWebView;
    return m_registeredDiagram.value();
}

QString IndexWebViewManager::themeSettingsScript(const QVariantMap &settings)
{
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        return {};
    return QStringLiteral("if (typeof window.updateThemeSettings === 'function') { window.updateThemeSettings(")
           + QString::fromUtf8(json) + QStringLiteral("); }");
}

void IndexWebViewManager::sendThemeSettings(const QVariantMap &settings, WebView *view)
{
    WebView *page = target(view);
    const QString script = themeSettingsScript(settings);
    if (page && !script.isEmpty())
        page->evaluateJavaScript(script);
}

void IndexWebViewManager::applyColor(WebView *view, const QString &tail, const QString &fallback,
                                     const QString &cssProperty, const QString &settingName)
{
    WebView *page = target(view);
    if (!page)
        return;
    const QString value = storedText(tail, fallback);
    if (!cssProperty.isEmpty())
        page->evaluateJavaScript(iife(cssSet(cssProperty, jsonLiteral(value))));
    if (!settingName.isEmpty())
        sendThemeSettings({{settingName, value}}, page);
}

QString IndexWebViewManager::pixelsScript(const QString &tail, double low, double high, double fallback,
                                          const QString &cssProperty, const QString &settingName) const
{
    const double value = rangedNumber(tail, low, high, fallback);
    QString script;
    if (!cssProperty.isEmpty())
        script = iife(cssSet(cssProperty, pixels(value))) + QLatin1Char('\n');
    return script + themeSettingsScript({{settingName, value}});
}

void IndexWebViewManager::applyPixels(WebView *view, const QString &tail, double low, double high, double fallback,
                                      const QString &cssProperty, const QString &settingName)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(pixelsScript(tail, low, high, fallback, cssProperty, settingName));
}

QString IndexWebViewManager::colorThemeScript() const
{
    const bool blackAndWhite = storedFlag(QStringLiteral("renderBlackAndWhite"));
    const bool inverted = storedFlag(QStringLiteral("renderInvertedBlackAndWhite"));
    return iife(QStringLiteral("window.renderMonochrome = ") + jsBool(blackAndWhite || inverted)
                + QStringLiteral("; window.renderInvertedBlackAndWhite = ") + jsBool(inverted) + QStringLiteral("; ")
                + kRedraw);
}

void IndexWebViewManager::applyColorTheme(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(colorThemeScript());
}

QString IndexWebViewManager::themeOverrideSkinparamsScript() const
{
    const bool on = storedFlag(QStringLiteral("themeOverrideSkinparams"));
    return iife(QStringLiteral("window.themeOverrideSkinparams = ") + jsBool(on) + QStringLiteral("; ") + kRedraw);
}

void IndexWebViewManager::applyThemeOverrideSkinparams(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(themeOverrideSkinparamsScript());
}

QString IndexWebViewManager::descriptionFontScript() const
{
    const double size = rangedNumber(QStringLiteral("descriptionFontSize"), 12, 24, 14);
    const DescriptionFontFamily family =
        StyleValues::fromRawValue<DescriptionFontFamily>(
            storedText(QStringLiteral("descriptionFontFamily"), QStringLiteral("system")))
            .value_or(DescriptionFontFamily::system);
    const DescriptionFontStyle style =
        StyleValues::fromRawValue<DescriptionFontStyle>(
            storedText(QStringLiteral("descriptionFontStyle"), QStringLiteral("regular")))
            .value_or(DescriptionFontStyle::regular);

    const QString stack = jsonLiteral(StyleValues::cssFontStack(family));
    const QString styleName = StyleValues::rawValue(style);
    return QStringLiteral("(function() { if (typeof window.applyDescriptionFontSettings === 'function') { "
                          "window.applyDescriptionFontSettings({ fontSize: ")
           + jsNumber(size) + QStringLiteral(", fontFamily: ") + stack + QStringLiteral(", fontStyle: ")
           + jsonLiteral(styleName) + QStringLiteral(" }); } else { ")
           + cssSet(QStringLiteral("--description-font-size"), pixels(size)) + QLatin1Char(' ')
           + cssSet(QStringLiteral("--description-font-family"), stack) + QLatin1Char(' ')
           + cssSet(QStringLiteral("--description-font-style"), jsonLiteral(StyleValues::cssFontStyle(style)))
           + QLatin1Char(' ')
           + cssSet(QStringLiteral("--description-font-weight"),
                    jsonLiteral(QString::number(StyleValues::cssFontWeight(style))))
           + QStringLiteral(" } })();\n")
           + themeSettingsScript({{QStringLiteral("descriptionFontSize"), size},
                                  {QStringLiteral("descriptionFontFamily"), StyleValues::rawValue(family)},
                                  {QStringLiteral("descriptionFontStyle"), styleName}});
}

void IndexWebViewManager::applyDescriptionFontSettings(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(descriptionFontScript());
}

void IndexWebViewManager::applyTimelineOpacity(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    Preferences &prefs = Preferences::standard();
    const QString tail = QStringLiteral("timelineOpacity");
    const double opacity = prefs.hasObject(key(tail)) ? prefs.doubleValue(key(tail)) : 1.0;
    const QString rule = QStringLiteral(".msd-container .line svg { opacity: ") + jsNumber(opacity)
                         + QStringLiteral(" !important; }");
    page->evaluateJavaScript(iife(
        QStringLiteral("let style = document.getElementById('timeline-opacity-style'); "
                       "if (!style) { style = document.createElement('style'); style.id = 'timeline-opacity-style'; "
                       "document.head.appendChild(style); } style.textContent = ")
        + jsonLiteral(rule) + QLatin1Char(';')));
    sendThemeSettings({{tail, opacity}}, page);
}

void IndexWebViewManager::applyTimelineColor(WebView *view)
{
    applyColor(view, QStringLiteral("timelineColor"), QStringLiteral("#333333"), QStringLiteral("--timeline-color"),
               QStringLiteral("timelineColor"));
}

QString IndexWebViewManager::noteDescriptionPaddingScript() const
{
    return pixelsScript(QStringLiteral("noteDescriptionPadding"), 2, 18, 6, QStringLiteral("--note-description-padding"),
                        QStringLiteral("noteDescriptionPadding"));
}

void IndexWebViewManager::applyNoteDescriptionPadding(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(noteDescriptionPaddingScript());
}

void IndexWebViewManager::applyNoteBackgroundColor(WebView *view)
{
    applyColor(view, QStringLiteral("noteBackgroundColor"), QStringLiteral("#FEF3A4"), QStringLiteral("--note-bg-color"),
               QStringLiteral("noteBackgroundColor"));
}

void IndexWebViewManager::applyHtmlBackgroundColor(WebView *view)
{
    applyColor(view, QStringLiteral("htmlBackgroundColor"), QStringLiteral("#f5f5f5"), QStringLiteral("--html-bg-color"),
               {});
}

void IndexWebViewManager::applyNoteFontColor(WebView *view)
{
    applyColor(view, QStringLiteral("noteFontColor"), QStringLiteral("#000000"), QStringLiteral("--note-font-color"),
               QStringLiteral("noteFontColor"));
}

void IndexWebViewManager::applyNoteBorderWidth(WebView *view)
{
    applyPixels(view, QStringLiteral("noteBorderWidth"), 0, 3, 1, QStringLiteral("--note-border-width"),
                QStringLiteral("noteBorderWidth"));
}

void IndexWebViewManager::applyNoteBorderColor(WebView *view)
{
    applyColor(view, QStringLiteral("noteBorderColor"), QStringLiteral("#aaaaaa"), QStringLiteral("--note-border-color"),
               QStringLiteral("noteBorderColor"));
}

void IndexWebViewManager::applyNoteStyle(WebView *view)
{
    applyColor(view, QStringLiteral("noteStyle"), QStringLiteral("folded"), {}, QStringLiteral("noteStyle"));
}

void IndexWebViewManager::applyActivationBoxBackgroundColor(WebView *view)
{
    applyColor(view, QStringLiteral("activationBoxBackgroundColor"), QStringLiteral("#FFFFFF"), {},
               QStringLiteral("activationboxbgcolor"));
}

void IndexWebViewManager::applyActivationBoxBorderColor(WebView *view)
{
    applyColor(view, QStringLiteral("activationBoxBorderColor"), QStringLiteral("#787E8C"), {},
               QStringLiteral("activatebordercolor"));
}

void IndexWebViewManager::applyActivationBoxBorderWidth(WebView *view)
{
    applyPixels(view, QStringLiteral("activationBoxBorderWidth"), 1, 5, 1.5, {},
                QStringLiteral("activateborderthickness"));
}

void IndexWebViewManager::applyParticipantPadding(WebView *view)
{
    applyPixels(view, QStringLiteral("participantPadding"), 2, 24, 12, QStringLiteral("--participant-padding"),
                QStringLiteral("participantPadding"));
}

void IndexWebViewManager::applyParticipantBackgroundColor(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    const QString value = storedText(QStringLiteral("participantBackgroundColor"), QStringLiteral("#f3f4f6"));
    page->evaluateJavaScript(iife(
        cssSet(QStringLiteral("--participant-bg-color"), jsonLiteral(value))
        + QStringLiteral(" if (window.previousContent !== null && window.previousContent !== undefined) { "
                         "console.log('🔄 Re-rendering chart with updated participant background color'); "
                         "window.receiveContent(window.previousContent); }")));
    sendThemeSettings({{QStringLiteral("participantBackgroundColor"), value}}, page);
}

void IndexWebViewManager::applyParticipantFontColor(WebView *view)
{
    applyColor(view, QStringLiteral("participantFontColor"), QStringLiteral("#000000"),
               QStringLiteral("--participant-font-color"), QStringLiteral("participantFontColor"));
}

void IndexWebViewManager::applyParticipantBorderColor(WebView *view)
{
    applyColor(view, QStringLiteral("participantBorderColor"), QStringLiteral("#000000"),
               QStringLiteral("--participant-border-color"), QStringLiteral("participantBorderColor"));
}

void IndexWebViewManager::applyParticipantBorderWidth(WebView *view)
{
    applyPixels(view, QStringLiteral("participantBorderWidth"), 0, 3, 1, QStringLiteral("--participant-border-width"),
                QStringLiteral("participantBorderWidth"));
}

void IndexWebViewManager::applySignalLineColor(WebView *view)
{
    applyColor(view, QStringLiteral("signalLineColor"), QStringLiteral("#000000"), QStringLiteral("--signal-line-color"),
               QStringLiteral("signalLineColor"));
}

int IndexWebViewManager::selfEndOffset(double thickness)
{
    if (thickness < 2)
        return -6;
    if (thickness < 2.5)
        return -7;
    if (thickness < 3)
        return -8;
    if (thickness < 3.5)
        return -10;
    if (thickness < 4)
        return -11;
    return -12;
}

void IndexWebViewManager::applySignalLineThickness(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    const double thickness = rangedNumber(QStringLiteral("signalLineThickness"), 1, 4, 1.5);
    const QString offset = pixels(selfEndOffset(thickness));
    page->evaluateJavaScript(iife(cssSet(QStringLiteral("--signal-line-thickness"), pixels(thickness))
                                  + QLatin1Char(' ') + cssSet(QStringLiteral("--self-end-bottom"), offset)
                                  + QStringLiteral(" document.querySelectorAll('.self-end').forEach(function(el) { "
                                                   "el.style.bottom = ")
                                  + offset + QStringLiteral("; });")));
    sendThemeSettings({{QStringLiteral("signalLineThickness"), thickness}}, page);
}

void IndexWebViewManager::applySignalArrowheadSize(WebView *view)
{
    applyPixels(view, QStringLiteral("signalArrowheadSize"), 4, 20, 8, {}, QStringLiteral("signalArrowheadSize"));
}

void IndexWebViewManager::applySignalArrowheadColor(WebView *view)
{
    applyColor(view, QStringLiteral("signalArrowheadColor"), QStringLiteral("#000000"),
               QStringLiteral("--signal-arrowhead-color"), QStringLiteral("signalArrowheadColor"));
}

void IndexWebViewManager::applyShowNumberedSignals(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    sendThemeSettings({{QStringLiteral("showNumberedSignals"), NumberedSignalsPreference::show()}}, page);
}

// The numbering is read as the settings window reads it: a fresh profile numbers "1. 2. 3.", and
// a stored name that is no style draws as the window shows it.
void IndexWebViewManager::applyNumberedSignalsStyle(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    sendThemeSettings({{QStringLiteral("numberedSignalsStyle"), NumberedSignalsPreference::styleName()}}, page);
}

void IndexWebViewManager::applyStyleSetting(StyleSetting setting, WebView *view)
{
    using S = StyleSetting;
    switch (setting) {
    case S::showNumberedSignals: return applyShowNumberedSignals(view);
    case S::numberedSignalsStyle: return applyNumberedSignalsStyle(view);
    case S::descriptionFontSize:
    case S::descriptionFontFamily:
    case S::descriptionFontStyle: return applyDescriptionFontSettings(view);
    case S::noteDescriptionPadding: return applyNoteDescriptionPadding(view);
    case S::timelineOpacity: return applyTimelineOpacity(view);
    case S::timelineColor: return applyTimelineColor(view);
    case S::noteBackgroundColor: return applyNoteBackgroundColor(view);
    case S::noteBorderColor: return applyNoteBorderColor(view);
    case S::noteBorderWidth: return applyNoteBorderWidth(view);
    case S::noteFontColor: return applyNoteFontColor(view);
    case S::participantPadding: return applyParticipantPadding(view);
    case S::participantBackgroundColor: return applyParticipantBackgroundColor(view);
    case S::participantFontColor: return applyParticipantFontColor(view);
    case S::participantBorderColor: return applyParticipantBorderColor(view);
    case S::participantBorderWidth: return applyParticipantBorderWidth(view);
    case S::noteStyle: return applyNoteStyle(view);
    case S::activationBoxBackgroundColor: return applyActivationBoxBackgroundColor(view);
    case S::activationBoxBorderColor: return applyActivationBoxBorderColor(view);
    case S::activationBoxBorderWidth: return applyActivationBoxBorderWidth(view);
    case S::signalLineColor: return applySignalLineColor(view);
    case S::signalLineThickness: return applySignalLineThickness(view);
    case S::signalArrowheadSize: return applySignalArrowheadSize(view);
    case S::signalArrowheadColor: return applySignalArrowheadColor(view);
    case S::htmlBackgroundColor: return applyHtmlBackgroundColor(view);
    case S::colorTheme: return applyColorTheme(view);
    case S::themeOverrideSkinparams: return applyThemeOverrideSkinparams(view);
    case S::strictPlantUml:
    case S::defaultFontSize:
    case S::descriptionLineHeight:
    case S::defaultZoomLevel: return;
    }
}

void IndexWebViewManager::applyAll(WebView *view)
{
    applyColorTheme(view);
    applyThemeOverrideSkinparams(view);
    applyDescriptionFontSettings(view);
    applyNoteDescriptionPadding(view);
    applyTimelineOpacity(view);
    applyTimelineColor(view);
    applyNoteBackgroundColor(view);
    applyHtmlBackgroundColor(view);
    applyNoteFontColor(view);
    applyNoteBorderColor(view);
    applyNoteBorderWidth(view);
    applyParticipantPadding(view);
    applyParticipantBackgroundColor(view);
    applyParticipantFontColor(view);
    applyParticipantBorderColor(view);
    applyParticipantBorderWidth(view);
    applyActivationBoxBackgroundColor(view);
    applyActivationBoxBorderColor(view);
    applyActivationBoxBorderWidth(view);
    applySignalLineColor(view);
    applySignalLineThickness(view);
    applySignalArrowheadColor(view);
    applySignalArrowheadSize(view);
    applyShowNumberedSignals(view);
    applyNumberedSignalsStyle(view);
    applyNoteStyle(view);
}

QString IndexWebViewManager::preRenderScript() const
{
    return QStringList{colorThemeScript(), themeOverrideSkinparamsScript(), descriptionFontScript(),
                       noteDescriptionPaddingScript()}
        .join(QLatin1Char('\n'));
}

void IndexWebViewManager::applyPreRender(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(preRenderScript());
}
