/*
 * Pushes the stored diagram style settings into a rendered diagram page by building JavaScript
 * text and evaluating it there. Depending on the setting, it becomes a CSS custom property on the
 * root element, a call to the page's updateThemeSettings with a small JSON map, a page global
 * followed by a redraw of the last content, or a mix of these. Every apply method resolves its
 * page through target and does nothing when no page is found. applyStyleSetting handles one
 * changed setting, applyAll replays every setting it handles, and the *Script methods return the
 * text so preRenderScript can batch some of it.
 */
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

using S = StyleSetting;

// Every value is read as the settings window reads it, so the page draws what the window shows.
QVariant stored(StyleSetting setting)
{
    return DiagramStyleSettings::storedValue(setting);
}

double storedNumber(StyleSetting setting)
{
    return stored(setting).toDouble();
}

// Sets a property on the root element's inline style, where CSS variables such as --note-bg-color
// can be read by any rule. The name is quoted here, but valueLiteral must already be a JavaScript
// literal, as from jsonLiteral or pixels.
QString cssSet(const QString &name, const QString &valueLiteral)
{
    return QStringLiteral("document.documentElement.style.setProperty(") + jsonLiteral(name) + QStringLiteral(", ")
           + valueLiteral + QStringLiteral(");");
}

// Wraps a script in an immediately called function so declarations like the `let style` in
// applyTimelineOpacity stay local. Without it, evaluating the same script twice would redeclare a
// top-level `let` binding and throw.
QString iife(const QString &body)
{
    return QStringLiteral("(function() { ") + body + QStringLiteral(" })();");
}

// Appends px to the number text and quotes the result, so setProperty and element styles receive a
// CSS length string rather than a bare number.
QString pixels(double value)
{
    return jsonLiteral(jsNumber(value) + QStringLiteral("px"));
}

// Re-renders the last content the page kept, and only when both that content and the page's
// receiveContent function exist, so it is harmless on a page that has not rendered yet.
const QString kRedraw = QStringLiteral(
    "if (window.previousContent && typeof window.receiveContent === 'function') { "
    "window.receiveContent(window.previousContent); }");

} // namespace

// The registered diagram binding is only read in target, as the last fallback page.
IndexWebViewManager::IndexWebViewManager(QObject *parent, WebViewBinding registeredDiagram)
    : QObject(parent), m_registeredDiagram(std::move(registeredDiagram))
{
}

// Picks the page in order: the view passed in, then indexWebView, then the registered diagram's
// current view. The result may still be null, and every caller checks for that before evaluating
// anything.
WebView *IndexWebViewManager::target(WebView *view) const
{
    if (view)
        return view;
    if (indexWebView)
        return indexWebView;
    return m_registeredDiagram.value();
}

// Serialises the map as compact JSON and calls updateThemeSettings only when the page defines it.
// An empty result returns an empty script, which sendThemeSettings treats as nothing to send.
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

// Either part can be switched off with an empty string. htmlBackgroundColor passes no setting
// name, so it only sets the CSS variable; the activation box colors pass no CSS property, so they
// only reach updateThemeSettings.
void IndexWebViewManager::applyColor(WebView *view, StyleSetting setting, const QString &cssProperty,
                                     const QString &settingName)
{
    WebView *page = target(view);
    if (!page)
        return;
    const QString value = DiagramStyleSettings::colorText(setting);
    if (!cssProperty.isEmpty())
        page->evaluateJavaScript(iife(cssSet(cssProperty, jsonLiteral(value))));
    if (!settingName.isEmpty())
        sendThemeSettings({{settingName, value}}, page);
}

// The CSS part is optional and ends with a newline so it stays a separate statement; the theme
// settings part is always appended, keyed by settingName with the raw number rather than the px
// string.
QString IndexWebViewManager::pixelsScript(StyleSetting setting, const QString &cssProperty,
                                          const QString &settingName) const
{
    const double value = storedNumber(setting);
    QString script;
    if (!cssProperty.isEmpty())
        script = iife(cssSet(cssProperty, pixels(value))) + QLatin1Char('\n');
    return script + themeSettingsScript({{settingName, value}});
}

void IndexWebViewManager::applyPixels(WebView *view, StyleSetting setting, const QString &cssProperty,
                                      const QString &settingName)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(pixelsScript(setting, cssProperty, settingName));
}

QString IndexWebViewManager::colorThemeScript() const
{
    // Three outcomes: normal gives monochrome false and inverted false; invertedMonochrome gives
    // both true; any other theme gives monochrome true and inverted false. Both flags are set
    // before kRedraw so the redraw sees them.
    const ColorTheme theme = ColorTheme(stored(S::colorTheme).toInt());
    const bool inverted = theme == ColorTheme::invertedMonochrome;
    return iife(QStringLiteral("window.renderMonochrome = ") + jsBool(theme != ColorTheme::normal)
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
    // The flag only takes effect on the redraw that follows, which is why kRedraw is appended.
    const bool on = stored(S::themeOverrideSkinparams).toBool();
    return iife(QStringLiteral("window.themeOverrideSkinparams = ") + jsBool(on) + QStringLiteral("; ") + kRedraw);
}

void IndexWebViewManager::applyThemeOverrideSkinparams(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(themeOverrideSkinparamsScript());
}

// The font settings are applied together: the page's applyDescriptionFontSettings is preferred,
// and when it is absent the same values land in four CSS variables instead. The weight is sent as
// a quoted number string. The theme settings map carries the raw family and style names rather
// than the CSS forms.
QString IndexWebViewManager::descriptionFontScript() const
{
    const double size = storedNumber(S::descriptionFontSize);
    const auto family = DescriptionFontFamily(stored(S::descriptionFontFamily).toInt());
    const auto style = DescriptionFontStyle(stored(S::descriptionFontStyle).toInt());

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
    // The opacity is written into a style element with a fixed id that is created once and then
    // reused, so repeated calls replace its text rather than adding new elements. !important lets
    // it win over other rules for the timeline SVG.
    const QString tail = QStringLiteral("timelineOpacity");
    const double opacity = storedNumber(S::timelineOpacity);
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
    applyColor(view, S::timelineColor, QStringLiteral("--timeline-color"),
               QStringLiteral("timelineColor"));
}

QString IndexWebViewManager::noteDescriptionPaddingScript() const
{
    return pixelsScript(S::noteDescriptionPadding, QStringLiteral("--note-description-padding"),
                        QStringLiteral("noteDescriptionPadding"));
}

void IndexWebViewManager::applyNoteDescriptionPadding(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(noteDescriptionPaddingScript());
}

void IndexWebViewManager::applyNoteBackgroundColor(WebView *view)
{
    applyColor(view, S::noteBackgroundColor, QStringLiteral("--note-bg-color"),
               QStringLiteral("noteBackgroundColor"));
}

void IndexWebViewManager::applyHtmlBackgroundColor(WebView *view)
{
    applyColor(view, S::htmlBackgroundColor, QStringLiteral("--html-bg-color"),
               {});
}

void IndexWebViewManager::applyNoteFontColor(WebView *view)
{
    applyColor(view, S::noteFontColor, QStringLiteral("--note-font-color"),
               QStringLiteral("noteFontColor"));
}

void IndexWebViewManager::applyNoteBorderWidth(WebView *view)
{
    applyPixels(view, S::noteBorderWidth, QStringLiteral("--note-border-width"),
                QStringLiteral("noteBorderWidth"));
}

void IndexWebViewManager::applyNoteBorderColor(WebView *view)
{
    applyColor(view, S::noteBorderColor, QStringLiteral("--note-border-color"),
               QStringLiteral("noteBorderColor"));
}

// Only the theme settings map carries the note style; no CSS variable is set for it.
void IndexWebViewManager::applyNoteStyle(WebView *view)
{
    if (WebView *page = target(view))
        sendThemeSettings({{QStringLiteral("noteStyle"), StyleValues::rawValue(NoteStyle(stored(S::noteStyle).toInt()))}},
                          page);
}

void IndexWebViewManager::applyActivationBoxBackgroundColor(WebView *view)
{
    applyColor(view, S::activationBoxBackgroundColor, {},
               QStringLiteral("activationboxbgcolor"));
}

void IndexWebViewManager::applyActivationBoxBorderColor(WebView *view)
{
    applyColor(view, S::activationBoxBorderColor, {},
               QStringLiteral("activatebordercolor"));
}

void IndexWebViewManager::applyActivationBoxBorderWidth(WebView *view)
{
    applyPixels(view, S::activationBoxBorderWidth, {},
                QStringLiteral("activateborderthickness"));
}

void IndexWebViewManager::applyParticipantPadding(WebView *view)
{
    applyPixels(view, S::participantPadding, QStringLiteral("--participant-padding"),
                QStringLiteral("participantPadding"));
}

// Unlike applyColor, this also re-renders the last content right after setting the variable, when
// the page holds previous content, and then sends the color to updateThemeSettings.
void IndexWebViewManager::applyParticipantBackgroundColor(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    const QString value = DiagramStyleSettings::colorText(S::participantBackgroundColor);
    page->evaluateJavaScript(iife(
        cssSet(QStringLiteral("--participant-bg-color"), jsonLiteral(value))
        + QStringLiteral(" if (window.previousContent !== null && window.previousContent !== undefined) { "
                         "console.log('🔄 Re-rendering chart with updated participant background color'); "
                         "window.receiveContent(window.previousContent); }")));
    sendThemeSettings({{QStringLiteral("participantBackgroundColor"), value}}, page);
}

void IndexWebViewManager::applyParticipantFontColor(WebView *view)
{
    applyColor(view, S::participantFontColor,
               QStringLiteral("--participant-font-color"), QStringLiteral("participantFontColor"));
}

void IndexWebViewManager::applyParticipantBorderColor(WebView *view)
{
    applyColor(view, S::participantBorderColor,
               QStringLiteral("--participant-border-color"), QStringLiteral("participantBorderColor"));
}

void IndexWebViewManager::applyParticipantBorderWidth(WebView *view)
{
    applyPixels(view, S::participantBorderWidth, QStringLiteral("--participant-border-width"),
                QStringLiteral("participantBorderWidth"));
}

void IndexWebViewManager::applySignalLineColor(WebView *view)
{
    applyColor(view, S::signalLineColor, QStringLiteral("--signal-line-color"),
               QStringLiteral("signalLineColor"));
}

// Maps line thickness to a bottom offset for self-signal ends, in pixels, by thresholds: below 2,
// including zero or negative values, gives -6; 2.7 falls in [2.5, 3) and gives -8; 4 and above
// give -12.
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

// Setting the variable alone would not move ends that already carry an inline bottom, so the
// offset is also written onto each existing .self-end element. The same offset string serves both
// steps.
void IndexWebViewManager::applySignalLineThickness(WebView *view)
{
    WebView *page = target(view);
    if (!page)
        return;
    const double thickness = storedNumber(S::signalLineThickness);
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
    applyPixels(view, S::signalArrowheadSize, {}, QStringLiteral("signalArrowheadSize"));
}

void IndexWebViewManager::applySignalArrowheadColor(WebView *view)
{
    applyColor(view, S::signalArrowheadColor,
               QStringLiteral("--signal-arrowhead-color"), QStringLiteral("signalArrowheadColor"));
}

// The value comes from NumberedSignalsPreference rather than from stored, and it only reaches
// updateThemeSettings.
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

// Settings that share an effect share a call: any of the three description font settings reapplies
// all three. The last four cases change nothing in the page here and simply return.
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

// Replays each setting applyStyleSetting handles, each as its own evaluation on the same resolved
// page. The color theme and skinparam override calls each end with a redraw, so they run before
// the remaining settings are pushed.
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

// Joins four scripts with newlines so they run in a single evaluation; each is still wrapped or
// guarded on its own, so one missing page function does not stop the others.
QString IndexWebViewManager::preRenderScript() const
{
    return QStringList{colorThemeScript(), themeOverrideSkinparamsScript(), descriptionFontScript(),
                       noteDescriptionPaddingScript()}
        .join(QLatin1Char('\n'));
}

// Does nothing when target finds no page.
void IndexWebViewManager::applyPreRender(WebView *view)
{
    if (WebView *page = target(view))
        page->evaluateJavaScript(preRenderScript());
}
