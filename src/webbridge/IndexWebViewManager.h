#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include "platform/WebView.h"
#include "webbridge/WebViewBinding.h"

enum class StyleSetting;

// Pushes the diagram style settings into the diagram page. Every operation reads its
// preferences at the moment it runs, as the settings window reads them (DiagramStyleSettings::
// storedValue: an absent or unusable value stands for the default the window shows), so the
// drawing shows what the window shows, and sends scripts without waiting for the page. An operation given no web view
// works on the registered diagram page (its own reference, else the one registered with the
// application, handed in by the owner); without one it does nothing. Every value reaches the
// page JSON-encoded.
class IndexWebViewManager : public QObject
{
    Q_OBJECT
public:
    explicit IndexWebViewManager(QObject *parent = nullptr, WebViewBinding registeredDiagram = {});
    QPointer<WebView> indexWebView;

    static inline const QString keyPrefix = QStringLiteral("com.orvinta.");

    // Hands the settings to the page's window.updateThemeSettings in one call.
    void sendThemeSettings(const QVariantMap &settings, WebView *view = nullptr);

    void applyColorTheme(WebView *view = nullptr);
    void applyThemeOverrideSkinparams(WebView *view = nullptr);
    void applyDescriptionFontSettings(WebView *view = nullptr);
    void applyTimelineOpacity(WebView *view = nullptr);
    void applyTimelineColor(WebView *view = nullptr);
    void applyNoteDescriptionPadding(WebView *view = nullptr);
    void applyNoteBackgroundColor(WebView *view = nullptr);
    void applyHtmlBackgroundColor(WebView *view = nullptr);
    void applyNoteFontColor(WebView *view = nullptr);
    void applyNoteBorderWidth(WebView *view = nullptr);
    void applyNoteBorderColor(WebView *view = nullptr);
    void applyNoteStyle(WebView *view = nullptr);
    void applyActivationBoxBackgroundColor(WebView *view = nullptr);
    void applyActivationBoxBorderColor(WebView *view = nullptr);
    void applyActivationBoxBorderWidth(WebView *view = nullptr);
    void applyParticipantPadding(WebView *view = nullptr);
    void applyParticipantBackgroundColor(WebView *view = nullptr);
    void applyParticipantFontColor(WebView *view = nullptr);
    void applyParticipantBorderColor(WebView *view = nullptr);
    void applyParticipantBorderWidth(WebView *view = nullptr);
    void applySignalLineColor(WebView *view = nullptr);
    void applySignalLineThickness(WebView *view = nullptr);
    void applySignalArrowheadSize(WebView *view = nullptr);
    void applySignalArrowheadColor(WebView *view = nullptr);
    void applyShowNumberedSignals(WebView *view = nullptr);
    void applyNumberedSignalsStyle(WebView *view = nullptr);

    // Pushes what a change of one setting in the settings window changes in the page (the
    // three description font settings go together); a setting the page does not draw with
    // pushes nothing.
    void applyStyleSetting(StyleSetting setting, WebView *view = nullptr);

    // Every style setting, in the order the page expects them after a load.
    void applyAll(WebView *view);
    // The subset pushed again before a text is drawn, and the script that pushes it.
    void applyPreRender(WebView *view);
    QString preRenderScript() const;

    // The bottom offset (px) of self-message ends for a line thickness.
    static int selfEndOffset(double thickness);

private:
    WebView *target(WebView *view) const;
    static QString themeSettingsScript(const QVariantMap &settings);
    QString colorThemeScript() const;
    QString themeOverrideSkinparamsScript() const;
    QString descriptionFontScript() const;
    QString noteDescriptionPaddingScript() const;
    QString pixelsScript(StyleSetting setting, const QString &cssProperty, const QString &settingName) const;
    void applyColor(WebView *view, StyleSetting setting, const QString &cssProperty, const QString &settingName);
    void applyPixels(WebView *view, StyleSetting setting, const QString &cssProperty, const QString &settingName);

    WebViewBinding m_registeredDiagram;
};
