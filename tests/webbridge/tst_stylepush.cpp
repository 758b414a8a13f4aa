// The diagram style push on a real diagram page: values are read back from the page.
#include "app/AppDelegate.h"
#include "platform/Preferences.h"
#include "platform/ResourceLocator.h"
#include "platform/WebEngineSetup.h"
#include "SharedAnswer.h"
#include "platform/WebView.h"
#include "settings/ColorHexText.h"
#include "settings/DiagramStyleSettings.h"
#include "settings/StyleValueSets.h"
#include "webbridge/IndexWebViewManager.h"
#include "webbridge/LocalHTMLWebView.h"

#include <QApplication>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

namespace {

QVariant evaluate(WebView *view, const QString &script)
{
    SharedAnswer<ScriptResult> result;
    view->evaluateJavaScript(script, result.receiver());
    // The script's first 200 characters are passed to the wait, so a long script is cut to that
    // length there; if the wait fails, an invalid QVariant is returned.
    if (!result.wait(qPrintable(script.left(200))))
        return {};
    // A script error only warns and still returns whatever value came back, so callers see an
    // empty string or object and their comparisons fail instead of stopping here.
    if (!result->ok)
        qWarning() << "script failed:" << result->error;
    return result->value;
}

// What the page holds after a push: every settings object merged, the font call, page
// variables and custom properties.
QJsonObject pageState(WebView *view)
{
    // Everything is gathered into one JSON string so a single round trip returns it. Custom
    // properties are read from documentElement.style, so only properties set inline on the root
    // element appear, not ones from stylesheets. An undefined pwned becomes null so the test can
    // check isNull, and absent counters read as 0.
    const QString json = evaluate(view, QStringLiteral(R"((function() {
        const css = {};
        const style = document.documentElement.style;
        for (let i = 0; i < style.length; i++) css[style[i]] = style.getPropertyValue(style[i]).trim();
        const timeline = document.getElementById("timeline-opacity-style");
        return JSON.stringify({
            settings: window.__merged || null,
            calls: window.__settingsCalls || 0,
            font: window.descriptionFontSettings || null,
            renderMonochrome: window.renderMonochrome,
            renderInvertedBlackAndWhite: window.renderInvertedBlackAndWhite,
            themeOverrideSkinparams: window.themeOverrideSkinparams,
            timelineRule: timeline ? timeline.textContent : null,
            selfEndBottom: Array.from(document.querySelectorAll(".self-end")).map(e => e.style.bottom),
            css: css,
            pwned: window.pwned === undefined ? null : window.pwned,
            redraws: window.__redraws || 0
        });
    })())")).toString();
    // A result that is not valid JSON, such as the empty string from a failed evaluate, gives an
    // empty object, so every later lookup yields Undefined and the comparisons fail rather than
    // crash.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

// One delegate serves the whole run and supplies the IndexWebViewManager under test. Each test
// loads its own page through loadPage or builds one, and init clears stored preferences before
// every test so values never carry from one test to the next.
class TestStylePush : public QObject
{
    Q_OBJECT
    AppDelegate *m_delegate = nullptr;
    // The page under test, owned here and replaced by every loadPage call.
    WebView *m_view = nullptr;

    // A fresh diagram page whose settings calls are merged, so every value can be read back.
    void loadPage()
    {
        // Deleting the previous view first keeps only one page alive; on the first call m_view is
        // nullptr and the delete does nothing.
        delete m_view;
        m_view = new WebView;
        // The spy exists before load is called, so the loadFinished signal cannot be missed.
        QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
        m_view->load(QUrl::fromLocalFile(LocalHTMLWebView::pageFilePath(QStringLiteral("index"), QStringLiteral("WebContent"))));
        // wait returns true once a signal arrives within 30 seconds; the next check then requires
        // its first argument, the ok flag, to be true.
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.at(0).at(0).toBool());
        // Wraps updateThemeSettings, applyDescriptionFontSettings and receiveContent so each call
        // is recorded and then passed on to the page's own function. Settings objects are merged
        // into __merged, where a later key overwrites an earlier one; the last font object is
        // kept, and redraws are counted. The probe gives .self-end a known element whose inline
        // bottom can be read back. This runs after loading, since the wrappers call the page's
        // functions.
        evaluate(m_view, QStringLiteral(R"((function() {
            window.__merged = {}; window.__settingsCalls = 0; window.__redraws = 0;
            const update = window.updateThemeSettings;
            window.updateThemeSettings = function(s) { window.__settingsCalls++; Object.assign(window.__merged, s); return update(s); };
            const font = window.applyDescriptionFontSettings;
            window.applyDescriptionFontSettings = function(f) { window.descriptionFontSettings = f; return font(f); };
            const receive = window.receiveContent;
            window.receiveContent = function(t) { window.__redraws++; return receive(t); };
            const probe = document.createElement("div"); probe.className = "self-end"; document.body.appendChild(probe);
        })())"));
    }

private slots:
    void initTestCase()
    {
        // The delegate is created once here and reused by every test.
        m_delegate = new AppDelegate;
    }
    void cleanupTestCase()
    {
        // m_view starts as nullptr, so this delete is harmless if no test loaded a page.
        delete m_view;
        delete m_delegate;
    }
    // Every test starts from nothing stored, which fullPushWithNothingStored relies on to see only
    // defaults.
    void init() { Preferences::standard().clear(); }

    void fullPushWithNothingStored()
    {
        loadPage();
        // Each settings call is merged on the page, so the comparison below sees the union of
        // every call applyAll made.
        m_delegate->indexWebViewManager()->applyAll(m_view);
        const QJsonObject state = pageState(m_view);
        const QJsonObject expected = QJsonObject::fromVariantMap(QVariantMap{
            {"descriptionFontSize", 14.0},
            {"descriptionFontFamily", QStringLiteral("system")},
            {"descriptionFontStyle", QStringLiteral("regular")},
            {"noteDescriptionPadding", 6.0},
            {"timelineOpacity", 1.0},
            {"timelineColor", QStringLiteral("#333333FF")},
            {"noteBackgroundColor", QStringLiteral("#FEF3A4FF")},
            {"noteFontColor", QStringLiteral("#000000FF")},
            {"noteBorderColor", QStringLiteral("#AAAAAAFF")},
            {"noteBorderWidth", 1.0},
            {"participantPadding", 12.0},
            {"participantBackgroundColor", QStringLiteral("#F3F4F6FF")},
            {"participantFontColor", QStringLiteral("#000000FF")},
            {"participantBorderColor", QStringLiteral("#000000FF")},
            {"participantBorderWidth", 1.0},
            {"activationboxbgcolor", QStringLiteral("#FFFFFFFF")},
            {"activatebordercolor", QStringLiteral("#787E8CFF")},
            {"activateborderthickness", 1.5},
            {"signalLineColor", QStringLiteral("#000000FF")},
            {"signalLineThickness", 1.5},
            {"signalArrowheadColor", QStringLiteral("#000000FF")},
            {"signalArrowheadSize", 8.0},
            {"showNumberedSignals", true},
            {"numberedSignalsStyle", QStringLiteral("periods")},
            {"noteStyle", QStringLiteral("folded")}});
        // QJsonObject equality needs exactly these keys and values, so an extra or missing key
        // from any call fails the test.
        QCOMPARE(state.value("settings").toObject(), expected);
        // One settings call per operation but the three that send none.
        QCOMPARE(state.value("calls").toInt(), 23);
        // toBool(true) falls back to true, so an absent or non-boolean value fails the comparison
        // with false instead of passing.
        QCOMPARE(state.value("renderMonochrome").toBool(true), false);
        QCOMPARE(state.value("renderInvertedBlackAndWhite").toBool(true), false);
        QCOMPARE(state.value("themeOverrideSkinparams").toBool(true), false);
        const QJsonObject font = state.value("font").toObject();
        QCOMPARE(font.value("fontSize").toDouble(), 14.0);
        QCOMPARE(font.value("fontStyle").toString(), QStringLiteral("regular"));
        // The stored family is "system", but the font call carries a CSS stack, so this differs
        // from descriptionFontFamily in the settings.
        QCOMPARE(font.value("fontFamily").toString(), QStringLiteral("'DejaVu Sans', sans-serif"));
        // The page may rewrite the rule it was given; the opacity must be full.
        QVERIFY(QRegularExpression(QStringLiteral(R"(\.msd-container \.line svg \{ opacity: 1(\.0)? !important; \})"))
                    .match(state.value("timelineRule").toString()).hasMatch());
        // The probe's bottom follows signalLineThickness: the default 1.5 gives -6px, the same
        // offset lineThicknessOffsets expects for 1.9.
        QCOMPARE(state.value("selfEndBottom").toArray().at(0).toString(), QStringLiteral("-6px"));

        // The engine keeps custom properties in its own number form (6.0px reads back as 6px).
        const QJsonObject css = state.value("css").toObject();
        // --html-bg-color has no key in the settings object, so it is checked only through the
        // custom properties.
        const QJsonObject expectedCss = QJsonObject::fromVariantMap(QVariantMap{
            {"--timeline-color", QStringLiteral("#333333FF")},
            {"--note-description-padding", QStringLiteral("6px")},
            {"--note-bg-color", QStringLiteral("#FEF3A4FF")},
            {"--html-bg-color", QStringLiteral("#F5F5F5FF")},
            {"--note-font-color", QStringLiteral("#000000FF")},
            {"--note-border-width", QStringLiteral("1px")},
            {"--note-border-color", QStringLiteral("#AAAAAAFF")},
            {"--participant-padding", QStringLiteral("12px")},
            {"--participant-bg-color", QStringLiteral("#F3F4F6FF")},
            {"--participant-font-color", QStringLiteral("#000000FF")},
            {"--participant-border-color", QStringLiteral("#000000FF")},
            {"--participant-border-width", QStringLiteral("1px")},
            {"--signal-line-color", QStringLiteral("#000000FF")},
            {"--signal-line-thickness", QStringLiteral("1.5px")},
            {"--self-end-bottom", QStringLiteral("-6px")},
            {"--signal-arrowhead-color", QStringLiteral("#000000FF")}});
        // The page sets defaults of its own for properties the push leaves alone.
        for (auto it = expectedCss.begin(); it != expectedCss.end(); ++it)
            QCOMPARE(css.value(it.key()).toString(), it.value().toString());
    }

    void storedValuesRangesAndFallbacks()
    {
        Preferences &prefs = Preferences::standard();
        // Inverted black and white is expected to switch renderMonochrome on as well, as the
        // checks below show.
        prefs.setValue("com.orvinta.renderInvertedBlackAndWhite", true);
        prefs.setValue("com.orvinta.themeOverrideSkinparams", true);
        // 24.1 is expected back as the default 14.0, just as participantPadding 1.9 comes back as
        // 12.0.
        prefs.setValue("com.orvinta.descriptionFontSize", 24.1);
        prefs.setValue("com.orvinta.descriptionFontFamily", "Times New Roman"); // a display name, not a case
        prefs.setValue("com.orvinta.descriptionFontStyle", "italic");
        // 2.5 is expected to reach the page as 1.0.
        prefs.setValue("com.orvinta.timelineOpacity", 2.5);
        prefs.setValue("com.orvinta.signalLineThickness", 2.7);
        prefs.setValue("com.orvinta.noteBorderWidth", 3);
        prefs.setValue("com.orvinta.participantPadding", 1.9);
        prefs.setValue("com.orvinta.noteStyle", "anything"); // drawn as the window shows it: folded
        prefs.setValue("com.orvinta.showNumberedSignals", true);
        loadPage();
        // Gives the page diagram text before the push; the redraw count below is taken with this
        // text present.
        evaluate(m_view, QStringLiteral("window.previousContent = 'A->B: x'; undefined"));
        IndexWebViewManager *manager = m_delegate->indexWebViewManager();
        manager->applyAll(m_view);
        QJsonObject state = pageState(m_view);
        const QJsonObject settings = state.value("settings").toObject();
        QCOMPARE(state.value("renderMonochrome").toBool(), true);
        QCOMPARE(state.value("renderInvertedBlackAndWhite").toBool(), true);
        QCOMPARE(state.value("themeOverrideSkinparams").toBool(), true);
        // Colour theme, override and participant background each draw the diagram again.
        QCOMPARE(state.value("redraws").toInt(), 3);
        QCOMPARE(settings.value("descriptionFontSize").toDouble(), 14.0);
        QCOMPARE(settings.value("descriptionFontFamily").toString(), QStringLiteral("system"));
        QCOMPARE(settings.value("descriptionFontStyle").toString(), QStringLiteral("italic"));
        QCOMPARE(settings.value("timelineOpacity").toDouble(), 1.0);
        // 2.7 and 3 are kept as stored, unlike the values above that come back as defaults.
        QCOMPARE(settings.value("signalLineThickness").toDouble(), 2.7);
        QCOMPARE(settings.value("noteBorderWidth").toDouble(), 3.0);
        QCOMPARE(settings.value("participantPadding").toDouble(), 12.0);
        QCOMPARE(settings.value("noteStyle").toString(), QStringLiteral("folded"));
        QCOMPARE(settings.value("showNumberedSignals").toBool(), true);
        // Thickness 2.7 gives -8px, the same offset lineThicknessOffsets expects for 2.5.
        QCOMPARE(state.value("selfEndBottom").toArray().at(0).toString(), QStringLiteral("-8px"));
        QCOMPARE(state.value("css").toObject().value("--self-end-bottom").toString(), QStringLiteral("-8px"));

        // Without the page's font function the four custom properties carry the font.
        prefs.setValue("com.orvinta.descriptionFontSize", 12);
        // The case's raw value is stored this time, and the expectation below shows it mapped to a
        // serif stack, unlike the display name stored earlier.
        prefs.setValue("com.orvinta.descriptionFontFamily", "timesNewRoman");
        // Deleting the function removes both the wrapper from loadPage and the page's own
        // function, so the manager has to set the custom properties instead.
        evaluate(m_view, QStringLiteral("delete window.applyDescriptionFontSettings; undefined"));
        // Only the font is pushed; the style is still the italic stored above, and weight 400 is
        // expected with it.
        manager->applyDescriptionFontSettings(m_view);
        const QJsonObject css = pageState(m_view).value("css").toObject();
        // The integer 12 reads back as 12px.
        QCOMPARE(css.value("--description-font-size").toString(), QStringLiteral("12px"));
        QCOMPARE(css.value("--description-font-family").toString(), QStringLiteral("\"Liberation Serif\", serif"));
        QCOMPARE(css.value("--description-font-style").toString(), QStringLiteral("italic"));
        QCOMPARE(css.value("--description-font-weight").toString(), QStringLiteral("400"));
    }

    // Each family of the menu is drawn in the face its item names, whichever way the page is
    // told (the font call, the theme settings): the face is there, and no other draws it.
    void everyFamilyIsDrawnInTheFaceItsMenuItemNames()
    {
        loadPage();
        IndexWebViewManager *manager = m_delegate->indexWebViewManager();
        // Reads the family stack the root element computes and measures one fixed text at 32px,
        // once with that stack and once with the face alone. Equal widths show the stack draws in
        // that face.
        const QString measure = QStringLiteral(R"((function(other) {
            const stack = getComputedStyle(document.documentElement).getPropertyValue('--description-font-family').trim();
            const c = document.createElement('canvas').getContext('2d');
            const width = f => { c.font = '32px ' + f; return c.measureText('Hamburgefonstiv 0123 WMil').width; };
            return JSON.stringify({stack: stack, drawn: width(stack), face: width(other)});
        })(%1))");
        for (DescriptionFontFamily family : StyleValues::allCases<DescriptionFontFamily>()) {
            const QString item = StyleValues::displayName(family);
            // The face is the text inside the final parentheses of the item's display name; an
            // item without such parentheses fails here.
            const QRegularExpressionMatch named = QRegularExpression(QStringLiteral(R"(\((.+)\)$)")).match(item);
            QVERIFY2(named.hasMatch(), qPrintable(item));
            const QString face = named.captured(1);
            // The face alone, falling back to a generic family of another kind when it is missing.
            const QString generic = face.endsWith(QLatin1String("Serif")) ? QStringLiteral("monospace") : QStringLiteral("serif");
            // Built as a double-quoted JS literal holding "'Face', generic", so measure.arg
            // inserts it as the function's argument.
            const QString alone = QStringLiteral("\"'") + face + QStringLiteral("', ") + generic + QLatin1Char('"');
            Preferences::standard().setValue("com.orvinta.descriptionFontFamily", StyleValues::rawValue(family));
            manager->applyDescriptionFontSettings(m_view);
            // byCall records the stack and widths left by the font call alone.
            const QJsonObject byCall = QJsonDocument::fromJson(evaluate(m_view, measure.arg(alone)).toString().toUtf8()).object();
            // Sending system first and then the family makes the family arrive through
            // updateThemeSettings as a change from another value.
            evaluate(m_view, QStringLiteral("window.updateThemeSettings({descriptionFontFamily: 'system'}); "
                                            "window.updateThemeSettings({descriptionFontFamily: '%1'}); undefined")
                                 .arg(StyleValues::rawValue(family)));
            const QJsonObject bySettings = QJsonDocument::fromJson(evaluate(m_view, measure.arg(alone)).toString().toUtf8()).object();
            // Both paths must leave the same stack on the root element.
            QCOMPARE(bySettings.value("stack").toString(), byCall.value("stack").toString());
            // drawn > 0 rules out a canvas that measured nothing; equality with the face alone
            // shows no other face in the stack drew the text.
            QVERIFY2(byCall.value("drawn").toDouble() > 0 && byCall.value("drawn").toDouble() == byCall.value("face").toDouble(),
                     qPrintable(item + QStringLiteral(": drawn %1 wide with ").arg(byCall.value("drawn").toDouble())
                                + byCall.value("stack").toString() + QStringLiteral(", %1 with the face").arg(byCall.value("face").toDouble())));
        }
    }

    // Each style of the menu, in each family, is drawn in the face its item names: its own
    // weight where the family has a face of it, else the face the item says it is drawn as.
    void everyStyleIsDrawnInTheFaceItsMenuItemNames()
    {
        loadPage();
        // Fills the text with the root's stack and a given style and weight, then sums the alpha
        // channel of every pixel. Ink is compared instead of width because monospaced faces keep
        // their widths across weights. The sum at the root's weight is compared with the sums at
        // 400, 700 and 200.
        const QString measure = QStringLiteral(R"((function(style) {
            const root = getComputedStyle(document.documentElement);
            const stack = root.getPropertyValue('--description-font-family').trim();
            const weight = root.getPropertyValue('--description-font-weight').trim();
            const canvas = document.createElement('canvas');
            canvas.width = 700; canvas.height = 60;
            const c = canvas.getContext('2d');
            // the ink of the face: monospaced faces keep their widths in every weight
            const ink = w => {
                c.clearRect(0, 0, 700, 60);
                c.font = style + ' ' + w + ' 32px ' + stack;
                c.fillText('Hamburgefonstiv 0123 WMil', 4, 44);
                const data = c.getImageData(0, 0, 700, 60).data;
                let sum = 0;
                for (let i = 3; i < data.length; i += 4) sum += data[i];
                return sum;
            };
            return JSON.stringify({weight: Number(weight), drawn: ink(weight), 400: ink(400), 700: ink(700), 200: ink(200)});
        })('%1'))");
        // The three weights the canvas checks, each with the face name an item gives after "drawn
        // as".
        const QList<QPair<int, QString>> faces = {{400, QStringLiteral("Regular")}, {700, QStringLiteral("Bold")},
                                                  {200, QStringLiteral("Extra Light")}};
        for (DescriptionFontFamily family : StyleValues::allCases<DescriptionFontFamily>()) {
            for (DescriptionFontStyle style : StyleValues::allCases<DescriptionFontStyle>()) {
                const QString item = StyleValues::displayName(style, family);
                // Family and style are sent together through updateThemeSettings before each
                // measurement.
                evaluate(m_view, QStringLiteral("window.updateThemeSettings({descriptionFontFamily: '%1', descriptionFontStyle: '%2'}); undefined")
                                     .arg(StyleValues::rawValue(family), StyleValues::rawValue(style)));
                const QJsonObject drawn = QJsonDocument::fromJson(
                    evaluate(m_view, measure.arg(StyleValues::cssFontStyle(style))).toString().toUtf8()).object();
                // The weight on the root must equal the style's CSS weight.
                QCOMPARE(drawn.value("weight").toInt(), StyleValues::cssFontWeight(style));
                // The first weight whose ink equals the drawn ink is taken as the face in use; if
                // two weights draw identically, the earlier one in faces wins, 400 before 700
                // before 200.
                const auto face = std::find_if(faces.cbegin(), faces.cend(), [&drawn](const QPair<int, QString> &f) {
                    return drawn.value(QString::number(f.first)).toDouble() == drawn.value("drawn").toDouble();
                });
                // No match means the drawn ink differs from all three weights.
                QVERIFY2(face != faces.cend(), qPrintable(item));
                const bool ownWeight = face->first == StyleValues::cssFontWeight(style);
                const QString context = StyleValues::displayName(family) + QStringLiteral(": ") + item;
                // A style drawn in its own weight must not say "drawn as"; otherwise the item must
                // name the face, for example "drawn as Bold)".
                if (ownWeight)
                    QVERIFY2(!item.contains(QStringLiteral("drawn as")), qPrintable(context));
                else
                    QVERIFY2(item.contains(QStringLiteral("drawn as ") + face->second + QLatin1Char(')')), qPrintable(context));
            }
        }
        // Leaves the page set to system and regular.
        evaluate(m_view, QStringLiteral("window.updateThemeSettings({descriptionFontFamily: 'system', descriptionFontStyle: 'regular'}); undefined"));
    }

    // Values stored in a form the settings window does not read (numbers and switches as text,
    // colours CSS would take) are drawn as the window shows them, never as their text says.
    void whatTheWindowShowsIsDrawn()
    {
        Preferences &prefs = Preferences::standard();
        using S = StyleSetting;
        // Each entry holds the setting, its preference name and the stored value; the name is also
        // the key looked up in the merged settings. Every value is text except the arrowhead size,
        // which is stored as an integer.
        const QList<std::tuple<S, QString, QVariant>> stored = {
            {S::timelineOpacity, QStringLiteral("timelineOpacity"), QStringLiteral("0.3")},
            {S::participantPadding, QStringLiteral("participantPadding"), QStringLiteral("20")},
            {S::noteBorderWidth, QStringLiteral("noteBorderWidth"), QStringLiteral("3")},
            {S::descriptionFontSize, QStringLiteral("descriptionFontSize"), QStringLiteral("20")},
            {S::signalLineThickness, QStringLiteral("signalLineThickness"), QStringLiteral("2.5")},
            {S::noteBackgroundColor, QStringLiteral("noteBackgroundColor"), QStringLiteral("red")},
            {S::timelineColor, QStringLiteral("timelineColor"), QStringLiteral("rgb(0,0,255)")},
            {S::noteBorderColor, QStringLiteral("noteBorderColor"), QStringLiteral("transparent")},
            {S::signalLineColor, QStringLiteral("signalLineColor"), QStringLiteral("hsl(120, 100%, 50%)")},
            {S::participantFontColor, QStringLiteral("participantFontColor"), QStringLiteral("\uFEFF#3366cc")},
            {S::participantBorderColor, QStringLiteral("participantBorderColor"), QStringLiteral(" #3366CC80\n")},
            {S::signalArrowheadSize, QStringLiteral("signalArrowheadSize"), 12},
        };
        // All values are stored before loading, so the full push reads them.
        for (const auto &[setting, tail, value] : stored)
            prefs.setValue(QStringLiteral("com.orvinta.") + tail, value);
        // The switch is stored as the text "true"; the checks below expect it read as the normal
        // theme, with monochrome off.
        prefs.setValue("com.orvinta.renderBlackAndWhite", QStringLiteral("true"));
        prefs.setValue("com.orvinta.themeOverrideSkinparams", QStringLiteral("true"));
        loadPage();
        m_delegate->indexWebViewManager()->applyAll(m_view);
        const QJsonObject state = pageState(m_view);
        const QJsonObject settings = state.value("settings").toObject();
        // Each sent value must equal what DiagramStyleSettings::read gives, which ties the push to
        // the window's reading rather than to fixed values. Colours are compared as parsed QColor
        // values, and everything else as numbers.
        for (const auto &[setting, tail, value] : stored) {
            const QVariant shown = DiagramStyleSettings::read(setting);
            const QJsonValue drawn = settings.value(tail);
            // colorFromHexString gives an optional, so sent text that does not parse as hex fails
            // against the wrapped colour.
            if (shown.typeId() == QMetaType::QColor)
                QCOMPARE(colorFromHexString(drawn.toString()), std::optional<QColor>(shown.value<QColor>()));
            else
                QCOMPARE(drawn.toDouble(), shown.toDouble());
        }
        // what the window shows for these: the defaults, but for the two stored as it reads them
        QCOMPARE(settings.value("timelineOpacity").toDouble(), 1.0);
        QCOMPARE(settings.value("participantPadding").toDouble(), 12.0);
        QCOMPARE(settings.value("noteBackgroundColor").toString(), QStringLiteral("#FEF3A4FF"));
        QCOMPARE(settings.value("participantFontColor").toString(), QStringLiteral("#000000FF"));
        // The stored value with surrounding spaces and a newline is expected as #3366CC80, while
        // the one with a leading U+FEFF comes back as the default black.
        QCOMPARE(settings.value("participantBorderColor").toString(), QStringLiteral("#3366CC80"));
        // The integer 12 is kept, unlike the texts above.
        QCOMPARE(settings.value("signalArrowheadSize").toDouble(), 12.0);
        QVERIFY(QRegularExpression(QStringLiteral(R"(opacity: 1(\.0)? !important)"))
                    .match(state.value("timelineRule").toString()).hasMatch());
        // switches stored as text: off, as the window shows them
        QCOMPARE(DiagramStyleSettings::read(S::colorTheme).toInt(), int(ColorTheme::normal));
        QCOMPARE(state.value("renderMonochrome").toBool(true), false);
        QCOMPARE(DiagramStyleSettings::read(S::themeOverrideSkinparams).toBool(), false);
        QCOMPARE(state.value("themeOverrideSkinparams").toBool(true), false);
        // The text "20" stored for the font size leaves the font call at 14.
        QCOMPARE(state.value("font").toObject().value("fontSize").toDouble(), 14.0);
    }

    void lineThicknessOffsets_data()
    {
        // Each row pairs a signal line thickness with the expected self-end offset in pixels, for
        // example 2.0 → -7, 2.5 → -8 and 3.0 → -10.
        QTest::addColumn<double>("thickness");
        QTest::addColumn<int>("offset");
        QTest::newRow("1.9") << 1.9 << -6;
        QTest::newRow("2") << 2.0 << -7;
        QTest::newRow("2.5") << 2.5 << -8;
        QTest::newRow("3") << 3.0 << -10;
        QTest::newRow("3.5") << 3.5 << -11;
        QTest::newRow("4") << 4.0 << -12;
    }
    void lineThicknessOffsets()
    {
        QFETCH(double, thickness);
        QFETCH(int, offset);
        // selfEndOffset is static, so it is checked with no page at all.
        QCOMPARE(IndexWebViewManager::selfEndOffset(thickness), offset);
    }

    void storedTextsCannotBreakOutOfTheScript()
    {
        // The text closes a quoted string, assigns window.pwned and opens another string. It then
        // adds a double quote, a script close tag and a trailing backslash, so an unescaped
        // insertion into a pushed script would either set pwned or break the script.
        const QString hostile = QStringLiteral("#fff'); window.pwned = 1; ('\"</script>\\");
        Preferences::standard().setValue("com.orvinta.noteBackgroundColor", hostile);
        Preferences::standard().setValue("com.orvinta.numberedSignalsStyle", hostile);
        loadPage();
        IndexWebViewManager *manager = m_delegate->indexWebViewManager();
        // Only these two pushes run, so the settings read below come from them alone.
        manager->applyNoteBackgroundColor(m_view);
        manager->applyNumberedSignalsStyle(m_view);
        const QJsonObject state = pageState(m_view);
        // The value is null only while window.pwned is still undefined, since pageState maps
        // undefined to null.
        QVERIFY(state.value("pwned").isNull());
        // a text that is no colour is drawn as the window shows it: the default
        QCOMPARE(state.value("settings").toObject().value("noteBackgroundColor").toString(), QStringLiteral("#FEF3A4FF"));
        // a stored text that names no style is sent as the style the settings window shows
        QCOMPARE(state.value("settings").toObject().value("numberedSignalsStyle").toString(), QStringLiteral("periods"));
    }

    void callsWithoutAViewReachTheRegisteredPage()
    {
        loadPage();
        IndexWebViewManager *manager = m_delegate->indexWebViewManager();
        // The manager's own pointer and the delegate's are both cleared, leaving the apply call
        // without any view.
        manager->indexWebView = nullptr;
        m_delegate->setIndexWebView(nullptr);
        manager->applyTimelineColor(); // nothing registered: nothing happens
        // No settings call reached the page, so the count loadPage reset is still 0.
        QCOMPARE(pageState(m_view).value("calls").toInt(), 0);

        // The stored "#123456" has no alpha, and the comparison below expects it with FF appended.
        Preferences::standard().setValue("com.orvinta.timelineColor", "#123456");
        // The delegate gets the view and the manager's pointer is cleared, so the push can reach
        // m_view only through the delegate.
        m_delegate->setIndexWebView(m_view); // the delegate's reference is the fallback
        manager->indexWebView = nullptr;
        manager->applyTimelineColor();
        QCOMPARE(pageState(m_view).value("settings").toObject().value("timelineColor").toString(), QStringLiteral("#123456FF"));
        // Cleared so the delegate keeps no reference to m_view once this test ends.
        m_delegate->setIndexWebView(nullptr);
    }

    // A diagram page made the way the main window makes it gets the full push after loading.
    void aLoadedDiagramPageGetsTheFullPush()
    {
        // Stored before the page exists, so only the push after loading can carry it.
        Preferences::standard().setValue("com.orvinta.noteBackgroundColor", "#ABCDEF");
        // These QPointer values become null when the views they point at are destroyed.
        QPointer<WebView> index, sidebar;
        auto *page = new LocalHTMLWebView(m_delegate->pageBridge(), QStringLiteral("index"), QStringLiteral("WebContent"), WebViewBinding::to(&index),
                                          WebViewBinding::to(&index), WebViewBinding::to(&sidebar));
        // The spy is attached after construction, so the wait relies on loadFinished arriving
        // later through the event loop.
        QSignalSpy loaded(page, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(30000));
        // QTRY polls for up to 30 seconds, because the push may land after loadFinished; "#ABCDEF"
        // is expected back as "#ABCDEFFF".
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, QStringLiteral("getComputedStyle(document.documentElement)"
                                                                ".getPropertyValue('--note-bg-color').trim()"))
                                      .toString(),
                                  QStringLiteral("#ABCDEFFF"), 30000);
        // This page is not m_view, so it is deleted here and not by cleanupTestCase.
        delete page;
    }
};

int main(int argc, char **argv)
{
    // Runs before QApplication is constructed, as setup for Qt WebEngine has to happen before the
    // application object exists.
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    // A hand-written main with QTest::qExec, in place of QTEST_MAIN, lets that preparation run
    // first.
    TestStylePush test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_stylepush.moc"
