// Every control of the settings window against a real diagram page: the control stores its
// key and the page receives the value.
#include "PageTestSupport.h"
#include "platform/Preferences.h"
#include "settings/AdvancedSettingsView.h"
#include "settings/ColorWell.h"
#include "settings/DiagramStyleSettings.h"
#include "webbridge/IndexWebViewManager.h"
#include "settings/SettingsRowsView.h"
#include "settings/SettingsView.h"
#include "settings/SteppedSlider.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace {

// Checks each control of the settings window against a live diagram page: the control is driven
// the way a user would, its preference key must hold the expected value, and the page must receive
// it. In initTestCase one page is loaded, handed to the delegate and has its theme-settings entry
// point wrapped, so every push is merged into window.__merged. The data rows pair a control with
// its stored and received values. StandInDiagram lends the delegate a page loaded like the main
// window's for tests that need it, and gives the shared page back when it goes out of scope.
QString key(const QString &tail)
{
    return QStringLiteral("com.orvinta.") + tail;
}

// Builds a page expression that reads one merged setting, with the name passed through jsonLiteral
// so it is quoted safely inside the brackets.
QString merged(const QString &name)
{
    return QStringLiteral("window.__merged[") + jsonLiteral(name) + QStringLiteral("]");
}

// A diagram page loaded the way the main window loads it, standing in for the delegate's diagram
// page while it lives; the page it stood in for is given back when it goes.
class StandInDiagram
{
public:
    StandInDiagram(AppDelegate *delegate, WebView *givenBack) : m_delegate(delegate), m_givenBack(givenBack) {}
    ~StandInDiagram() { m_delegate->setIndexWebView(m_givenBack); }
    LocalHTMLWebView *get() const { return m_view.get(); }

    // Loads it, makes it the delegate's and has it draw "A->>B: hello"; true once the style
    // pushed after loading has reached it (its calls run in the order they were sent).
    bool drawHello()
    {
        // m_index and m_sidebar are passed by address to makePageView, and the delegate's page
        // bridge is passed to it as well.
        m_view.reset(PageTest::makePageView(m_delegate->pageBridge(), QStringLiteral("index"), &m_index, &m_sidebar));
        m_view->resize(800, 600);
        m_view->show();
        if (!PageTest::waitForLoad(m_view.get()))
            return false;
        // From here the delegate's style pushes go to this view instead of the shared page.
        m_delegate->setIndexWebView(m_view.get());
        // The wait on the arrowhead colour property is what confirms that the style pushed after
        // loading has arrived, not just the content.
        return PageTest::evaluate(m_view.get(), QStringLiteral("window.receiveContent('sequenceDiagram\\nA->>B: hello')")).ok
               && PageTest::waitFor(m_view.get(), QStringLiteral("document.documentElement.style"
                                                                 ".getPropertyValue('--signal-arrowhead-color') !== ''"));
    }

private:
    AppDelegate *m_delegate;
    WebView *m_givenBack;
    // Guarded pointers, so they read as null rather than dangling if the views they refer to are
    // deleted.
    QPointer<WebView> m_index;
    QPointer<WebView> m_sidebar;
    std::unique_ptr<LocalHTMLWebView> m_view;
};

} // namespace

class TestSettingsPush : public QObject
{
    Q_OBJECT
    AppDelegate *m_delegate = nullptr;
    // The shared page that the delegate pushes to for the whole run, except while a StandInDiagram
    // has taken its place.
    WebView *m_page = nullptr;

private slots:
    void initTestCase()
    {
        m_delegate = new AppDelegate;
        m_page = new WebView;
        m_page->resize(800, 600);
        m_page->show(); // a hidden page does not draw
        m_page->load(QUrl::fromLocalFile(LocalHTMLWebView::pageFilePath(QStringLiteral("index"), QStringLiteral("WebContent"))));
        QVERIFY(PageTest::waitForLoad(m_page));
        // Only after the page has loaded does it become the delegate's, so the settings pushes
        // that follow reach a page whose script is ready.
        m_delegate->setIndexWebView(m_page);
        // Every settings call is merged into one object the test reads back.
        QVERIFY(PageTest::evaluate(m_page, QStringLiteral(R"((function() {
            window.__merged = {};
            const update = window.updateThemeSettings;
            window.updateThemeSettings = function(s) { Object.assign(window.__merged, s); return update(s); };
            window.receiveContent('sequenceDiagram\nA->>B: hello');
        })())")).ok);
    }
    void cleanupTestCase()
    {
        // The delegate's pointer is cleared before the page is deleted, so the delegate never
        // holds a deleted view.
        m_delegate->setIndexWebView(nullptr);
        delete m_page;
        delete m_delegate;
    }

    void controlStoresAndPageReceives_data()
    {
        QTest::addColumn<QString>("tab");       // a tab, or an Advanced sub-tab
        QTest::addColumn<QString>("control");   // the key the control is named after
        QTest::addColumn<QVariant>("input");    // slider position, menu text, colour, radio index, or none for a click
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("page");      // expression read back from the page
        QTest::addColumn<QVariant>("received");

        // Prefixes the control name and the stored key with key(), so each row spells out only the
        // tails.
        auto row = [](const char *name, const QString &tab, const QString &tail, const QVariant &input,
                      const QString &storedTail, const QVariant &stored, const QString &page, const QVariant &received) {
            QTest::newRow(name) << tab << key(tail) << input << key(storedTail) << stored << page << received;
        };
        // One colour with a non-opaque alpha is used for every colour row; its stored and received
        // text is the eight-digit form in the next line.
        const QColor color(0x12, 0x34, 0x56, 0x78);
        const QString text = QStringLiteral("#12345678");
        const QString bg = QStringLiteral("getComputedStyle(document.documentElement).getPropertyValue('--html-bg-color').trim()");

        row("background", "General", "htmlBackgroundColor", color, "htmlBackgroundColor", text, bg, text);
        row("monochrome", "General", "renderBlackAndWhite", 1, "renderBlackAndWhite", true, "window.renderMonochrome", true);
        // Radio rows pick by index: index 1 sets the monochrome key, while index 2 leaves that key
        // and sets the inverted key instead.
        row("inverted", "General", "renderBlackAndWhite", 2, "renderInvertedBlackAndWhite", true, "window.renderInvertedBlackAndWhite", true);
        row("theme override", "General", "themeOverrideSkinparams", {}, "themeOverrideSkinparams", true, "window.themeOverrideSkinparams", true);
        // Slider rows show the step mapping: timeline opacity position 5 stores 0.5, font size
        // position 4 stores 20.0, and line thickness position 4 stores 3.0.
        row("timeline opacity", "Appearance", "timelineOpacity", 5, "timelineOpacity", 0.5, merged("timelineOpacity"), 0.5);
        row("timeline colour", "Appearance", "timelineColor", color, "timelineColor", text, merged("timelineColor"), text);
        row("font size", "Typography", "descriptionFontSize", 4, "descriptionFontSize", 20.0, merged("descriptionFontSize"), 20);
        row("font family", "Typography", "descriptionFontFamily", "Georgia (DejaVu Serif)", "descriptionFontFamily", "georgia", merged("descriptionFontFamily"), "georgia");
        row("font style", "Typography", "descriptionFontStyle", "Italic", "descriptionFontStyle", "italic", merged("descriptionFontStyle"), "italic");
        // Checkbox rows give no input and rely on the fresh-profile default, so a click turns
        // numbering off and turns the theme override on.
        row("numbering off", "Signals", "showNumberedSignals", {}, "showNumberedSignals", false, merged("showNumberedSignals"), false);
        row("numbering style", "Signals", "numberedSignalsStyle", "(1) (2) (3)", "numberedSignalsStyle", "parentheses", merged("numberedSignalsStyle"), "parentheses");
        row("arrowhead colour", "Signals", "signalArrowheadColor", color, "signalArrowheadColor", text, merged("signalArrowheadColor"), text);
        row("line colour", "Signals", "signalLineColor", color, "signalLineColor", text, merged("signalLineColor"), text);
        row("line thickness", "Signals", "signalLineThickness", 4, "signalLineThickness", 3.0, merged("signalLineThickness"), 3);
        row("arrowhead size", "Signals", "signalArrowheadSize", 8, "signalArrowheadSize", 12.0, merged("signalArrowheadSize"), 12);
        row("participant padding", "Participants", "participantPadding", 6, "participantPadding", 8.0, merged("participantPadding"), 8);
        row("participant colour", "Participants", "participantBackgroundColor", color, "participantBackgroundColor", text, merged("participantBackgroundColor"), text);
        row("participant font colour", "Participants", "participantFontColor", color, "participantFontColor", text, merged("participantFontColor"), text);
        row("participant border colour", "Participants", "participantBorderColor", color, "participantBorderColor", text, merged("participantBorderColor"), text);
        row("participant border width", "Participants", "participantBorderWidth", 5, "participantBorderWidth", 2.5, merged("participantBorderWidth"), 2.5);
        row("note style", "Notes", "noteStyle", "Rectangular", "noteStyle", "default", merged("noteStyle"), "default");
        row("note padding", "Notes", "noteDescriptionPadding", 8, "noteDescriptionPadding", 10.0, merged("noteDescriptionPadding"), 10);
        row("note font colour", "Notes", "noteFontColor", color, "noteFontColor", text, merged("noteFontColor"), text);
        row("note background", "Notes", "noteBackgroundColor", color, "noteBackgroundColor", text, merged("noteBackgroundColor"), text);
        row("note border colour", "Notes", "noteBorderColor", color, "noteBorderColor", text, merged("noteBorderColor"), text);
        row("note border width", "Notes", "noteBorderWidth", 6, "noteBorderWidth", 3.0, merged("noteBorderWidth"), 3);
        // The page names for the activation settings differ from the stored key names, so merged()
        // reads them under their page spelling.
        row("activation background", "Activate", "activationBoxBackgroundColor", color, "activationBoxBackgroundColor", text, merged("activationboxbgcolor"), text);
        row("activation border colour", "Activate", "activationBoxBorderColor", color, "activationBoxBorderColor", text, merged("activatebordercolor"), text);
        row("activation border width", "Activate", "activationBoxBorderWidth", 3, "activationBoxBorderWidth", 2.5, merged("activateborderthickness"), 2.5);
    }
    void controlStoresAndPageReceives()
    {
        QFETCH(QString, tab);
        QFETCH(QString, control);
        QFETCH(QVariant, input);
        QFETCH(QString, storedKey);
        QFETCH(QVariant, stored);
        QFETCH(QString, page);
        QFETCH(QVariant, received);

        // Each row starts from an empty profile, so the checkbox rows toggle from their defaults.
        Preferences::standard().clear();
        QVERIFY(PageTest::evaluate(m_page, QStringLiteral("window.__merged = {}; undefined")).ok);
        SettingsView window;
        window.show();
        QWidget *tabView = window.tabView();
        // Only names that fromRawValue accepts as Advanced sub-tabs switch tabs; any other name is
        // searched in whatever tab view the window opens on.
        if (const std::optional<AdvancedSettingsTab> subTab = AdvancedSettingsTabs::fromRawValue(tab)) {
            window.setSelectedTab(SettingsTab::advanced);
            auto *advanced = qobject_cast<AdvancedSettingsView *>(window.tabView());
            advanced->setSelectedTab(*subTab);
            tabView = advanced->subTabView();
        }
        // Cleared again after the window is built and its tab chosen, so __merged holds only what
        // the control's change sent and not anything pushed while the window opened.
        QVERIFY(PageTest::evaluate(m_page, QStringLiteral("window.__merged = {}; undefined")).ok);
        const QVariantMap before = [] {
            QVariantMap all;
            for (const QString &k : Preferences::standard().keys())
                all.insert(k, Preferences::standard().value(k));
            return all;
        }();

        // The control is found by object name, which is its full preference key.
        QWidget *widget = tabView->findChild<QWidget *>(control);
        QVERIFY2(widget, qPrintable(control));
        // Colour wells go through their dialog exactly as a user would: open it, set the colour,
        // accept.
        if (auto *well = qobject_cast<ColorWell *>(widget)) {
            well->click();
            QVERIFY(well->dialog());
            well->dialog()->setCurrentColor(input.value<QColor>());
            well->dialog()->accept();
        } else if (auto *slider = qobject_cast<SteppedSlider *>(widget)) {
            slider->setValue(input.toInt());
        } else if (auto *menu = qobject_cast<QComboBox *>(widget)) {
            // The test fails here if the menu text in a row no longer matches an entry.
            QVERIFY(menu->findText(input.toString()) >= 0);
            menu->setCurrentIndex(menu->findText(input.toString()));
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->click();
        } else {
            // Anything not matched above is treated as a group of radio buttons, and the row's
            // input is the index of the one to click.
            const QList<QRadioButton *> radios = widget->findChildren<QRadioButton *>();
            radios.at(input.toInt())->click();
        }

        // The stored value is compared as a QVariant, so the row must carry the right type, such
        // as 20.0 rather than 20 for a slider.
        QCOMPARE(Preferences::standard().value(storedKey), stored);
        // Nothing but the control's own keys changed.
        for (auto it = before.begin(); it != before.end(); ++it)
            if (it.key() != storedKey && !it.key().startsWith(key("render")) && !it.key().startsWith(key("description")))
                QCOMPARE(Preferences::standard().value(it.key()), it.value());
        // The page receives the value asynchronously, so the check is retried for up to 30
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(PageTest::value(m_page, page), received, 30000);
    }

    // On a fresh profile the Signals sub-tab shows what a diagram page loaded the way the main
    // window loads it draws, and each numbering control draws exactly the look it names.
    void signalsTabShowsWhatTheDiagramDraws()
    {
        Preferences::standard().clear();
        // Borrows the delegate for this test; the shared page is given back when the test ends,
        // including on failure.
        StandInDiagram page(m_delegate, m_page);
        QVERIFY(page.drawHello());
        // Reads the label of the first message as the page draws it, or null when no message text
        // exists yet.
        const auto drawn = [&page] {
            return PageTest::value(page.get(), QStringLiteral(
                "(function() { const t = document.querySelector('.msd-container .message text');"
                " return t ? t.textContent : null; })()")).toString();
        };

        SettingsView window(SettingsTab::advanced);
        window.show();
        auto *advanced = qobject_cast<AdvancedSettingsView *>(window.tabView());
        advanced->setSelectedTab(AdvancedSettingsTab::signals_);
        auto *box = advanced->subTabView()->findChild<QCheckBox *>(key("showNumberedSignals"));
        auto *menu = advanced->subTabView()->findChild<QComboBox *>(key("numberedSignalsStyle"));
        QVERIFY(box && menu);
        // what the tab shows, as the drawing should show it: the first number of the style's name
        const auto expected = [box, menu] {
            // The prefix is the first word of the style name, so "(1) (2) (3)" expects "(1)
            // hello".
            return box->isChecked() ? menu->currentText().section(QLatin1Char(' '), 0, 0) + QStringLiteral(" hello")
                                    : QStringLiteral("hello");
        };
        QTRY_COMPARE_WITH_TIMEOUT(drawn(), expected(), 30000);
        // On a fresh profile numbering is on and the current style begins with "1.".
        QCOMPARE(expected(), QStringLiteral("1. hello"));

        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(drawn(), QStringLiteral("hello"), 30000);
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(drawn(), QStringLiteral("1. hello"), 30000);
        // Walks every numbering style; each change must redraw the label with that style's first
        // number.
        for (int i = 0; i < menu->count(); ++i) {
            menu->setCurrentIndex(i);
            QTRY_COMPARE_WITH_TIMEOUT(drawn(), expected(), 30000);
        }
    }

    // The colours the window shows are the colours drawn: on a fresh profile, after the same
    // colour is chosen again in the dialog (stored with its opacity), after Reset Default, and in
    // the other forms a stored colour text may take.
    void coloursShownAreColoursDrawn()
    {
        Preferences &prefs = Preferences::standard();
        prefs.clear();
        StandInDiagram page(m_delegate, m_page);
        QVERIFY(page.drawHello());

        // "rgb(r, g, b)" or "rgba(r, g, b, a)" as the page computes it
        const auto drawn = [&page](const QString &expression) {
            const QString css = PageTest::value(page.get(), expression).toString();
            // Keeps only digits, dots and commas, so "rgba(18, 52, 86, 0.47)" becomes four parts
            // and the fourth sets the alpha; with fewer than three parts an invalid colour is
            // returned, and it never matches.
            const QStringList parts = QString(css).remove(QRegularExpression(QStringLiteral("[^0-9.,]"))).split(QLatin1Char(','));
            if (parts.size() < 3)
                return QColor();
            QColor c(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt());
            if (parts.size() == 4)
                c.setAlphaF(parts.at(3).toDouble());
            return c;
        };
        const QString participantFill = QStringLiteral(
            "(function() { const b = document.querySelector('.participant-box'); return b ? getComputedStyle(b).fill : ''; })()");
        const QString pageBackground = QStringLiteral("getComputedStyle(document.body).backgroundColor");
        // A fresh window is built for every call, so it shows what is stored at that moment.
        // Because the search is recursive, the well is found inside the participants sub-tab.
        const auto shown = [](StyleSetting setting) {
            SettingsView window(setting == StyleSetting::htmlBackgroundColor ? SettingsTab::general : SettingsTab::advanced);
            if (auto *advanced = qobject_cast<AdvancedSettingsView *>(window.tabView()))
                advanced->setSelectedTab(AdvancedSettingsTab::participants);
            auto *well = window.tabView()->findChild<ColorWell *>(DiagramStyleSettings::key(setting));
            return well ? well->color() : QColor();
        };
        const auto same = [](const QColor &a, const QColor &b) {
            // Red, green and blue must match exactly; alpha may differ by 2 to absorb rounding
            // between the page's fractional alpha and the 0 to 255 range.
            return a.isValid() && b.isValid() && a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue()
                   && std::abs(a.alpha() - b.alpha()) <= 2;
        };
        const auto check = [&](const QString &when) {
            for (const auto &[setting, expression] : {std::pair{StyleSetting::participantBackgroundColor, participantFill},
                                                      std::pair{StyleSetting::htmlBackgroundColor, pageBackground}}) {
                const QColor window = shown(setting);
                QTRY_VERIFY2_WITH_TIMEOUT(same(drawn(expression), window), qPrintable(
                    when + QStringLiteral(": the window shows ") + window.name(QColor::HexArgb) + QStringLiteral(", the page draws ")
                    + drawn(expression).name(QColor::HexArgb)), 30000);
            }
        };
        check(QStringLiteral("a fresh profile"));
        // Pins the default participant fill, which the stored texts below are compared against.
        QCOMPARE(shown(StyleSetting::participantBackgroundColor), QColor(0xF3, 0xF4, 0xF6));

        // The same colour taken again in the dialog (after trying another) is stored in the long form.
        {
            SettingsView window(SettingsTab::advanced);
            window.show();
            auto *advanced = qobject_cast<AdvancedSettingsView *>(window.tabView());
            advanced->setSelectedTab(AdvancedSettingsTab::participants);
            auto *well = advanced->subTabView()->findChild<ColorWell *>(key("participantBackgroundColor"));
            QVERIFY(well);
            well->click();
            QVERIFY(well->dialog());
            const QColor was = well->color();
            // Choosing a different colour first makes the dialog report a change when the original
            // colour is chosen again.
            well->dialog()->setCurrentColor(Qt::red);
            well->dialog()->setCurrentColor(was);
            well->dialog()->accept();
        }
        // A colour taken from the dialog is stored in long form with its alpha, as #RRGGBBAA.
        QCOMPARE(prefs.stringValue(key("participantBackgroundColor")), QStringLiteral("#F3F4F6FF"));
        check(QStringLiteral("the colour chosen again"));
        DiagramStyleSettings::resetAdvancedSettingsToDefaults();
        // Reset stores the default in its short lower-case form, which must draw the same as the
        // long form.
        QCOMPARE(prefs.stringValue(key("participantBackgroundColor")), QStringLiteral("#f3f4f6"));
        check(QStringLiteral("after Reset Default"));

        // Texts written by hand or by another version: each drawn as the window shows it.
        IndexWebViewManager *styles = m_delegate->indexWebViewManager();
        // Each text is written to both keys directly and pushed with the manager's apply calls,
        // with no window involved; check then demands that the page draws whatever the window
        // would show for it.
        for (const QString &stored : {QStringLiteral("F3F4F6"), QStringLiteral("##ABCDEF"), QStringLiteral(" #abcdef\n"),
                                      QStringLiteral("#12345680"), QStringLiteral("#abc"), QStringLiteral("#1234567"),
                                      QStringLiteral("red"), QStringLiteral("rgb(0,0,255)"), QStringLiteral("transparent"),
                                      QStringLiteral("hsl(120, 100%, 50%)"), QStringLiteral("\uFEFF#3366cc")}) {
            prefs.setValue(key("participantBackgroundColor"), stored);
            prefs.setValue(key("htmlBackgroundColor"), stored);
            styles->applyParticipantBackgroundColor(page.get());
            styles->applyHtmlBackgroundColor(page.get());
            check(QStringLiteral("stored as ") + jsonLiteral(stored));
        }
    }

    // The drawing itself takes a font chosen in the window, quoted family names included.
    void fontChoiceReachesTheDrawing()
    {
        Preferences::standard().clear();
        SettingsView window(SettingsTab::advanced);
        auto *advanced = qobject_cast<AdvancedSettingsView *>(window.tabView());
        advanced->setSelectedTab(AdvancedSettingsTab::typography);
        // Slider position 4 is the step that stores 20.0, which the page should draw as 20px.
        advanced->findChild<SteppedSlider *>(key("descriptionFontSize"))->setValue(4);
        auto *family = advanced->findChild<QComboBox *>(key("descriptionFontFamily"));
        // The menu entry names a family and its substitute in brackets; the drawing must carry the
        // quoted substitute followed by a generic fallback.
        family->setCurrentIndex(family->findText("Times New Roman (Liberation Serif)"));
        const QString drawn = QStringLiteral(
            "(function() { const s = getComputedStyle(document.querySelector('.msd-container svg text'));"
            " return s.fontSize + ' ' + s.fontFamily; })()");
        // The window is never shown; changing the controls alone is enough for the push to reach
        // the shared page.
        QTRY_COMPARE_WITH_TIMEOUT(PageTest::value(m_page, drawn).toString(),
                                  QStringLiteral("20px \"Liberation Serif\", serif"), 5000);
    }
};

int main(int argc, char **argv)
{
    // Runs before QApplication is constructed, since Qt WebEngine needs some of its setup done
    // before the application object exists.
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    TestSettingsPush test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingspush.moc"
