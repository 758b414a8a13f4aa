// The settings window offscreen: tab sizes, what opening tabs stores, how stored values are
// shown, the reset and its confirmation, the layout choice and the Accounts tab's place.
#include "settings/AppLayoutManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "settings/AdvancedSettingsValues.h"
#include "settings/AdvancedSettingsView.h"
#include "settings/ColorWell.h"
#include "settings/DisplaySettingsView.h"
#include "settings/LayoutPickerRow.h"
#include "settings/SettingsTabButton.h"
#include "settings/SettingsView.h"
#include "settings/SteppedSlider.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Builds a full preference key by putting the shared prefix in front of the tail. Each test below
// names stored settings this way, so a key like key("noteStyle") matches what the window itself
// reads and writes.
QString key(const char *tail)
{
    return QStringLiteral("com.orvinta.") + QLatin1String(tail);
}

// Takes a snapshot of every key the standard preferences hold, with its value, so a test can
// compare the whole store before and after an action. Only keys that are actually stored appear,
// which is how the tests tell an absent key from a stored default.
QVariantMap storedValues()
{
    Preferences &prefs = Preferences::standard();
    QVariantMap all;
    for (const QString &k : prefs.keys())
        all.insert(k, prefs.value(k));
    return all;
}

// Finds the tab button by object name, which here equals the tab's title ("Display", "Advanced"…),
// and clicks it with the mouse so the window's own click path runs. QVERIFY in a void helper fails
// the test but returns only from the helper.
void clickTab(SettingsView &window, const QString &title)
{
    auto *button = window.findChild<QAbstractButton *>(title);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Selects the Advanced tab first, because only then is the shown tab view an AdvancedSettingsView.
// It then selects the sub-tab. It returns null when the cast fails, which callers check with
// QVERIFY.
AdvancedSettingsView *openAdvanced(SettingsView &window, AdvancedSettingsTab subTab)
{
    window.setSelectedTab(SettingsTab::advanced);
    auto *advanced = qobject_cast<AdvancedSettingsView *>(window.tabView());
    if (advanced)
        advanced->setSelectedTab(subTab);
    return advanced;
}

// Polls for up to five seconds until the view reports a confirmation box that is also visible, so
// the test does not depend on when the box appears. The lambda reassigns box on each pass, so the
// box returned is the one last seen.
QMessageBox *waitForConfirmation(AdvancedSettingsView *advanced)
{
    QMessageBox *box = nullptr;
    const bool shown = QTest::qWaitFor([&] { return (box = advanced->resetConfirmation()) && box->isVisible(); }, 5000);
    return shown ? box : nullptr;
}

// Matches the exact button text, so "Reset" and "Cancel" must be spelled as the box shows them. It
// returns null when there is no match or the button is not a QPushButton.
QPushButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test function and calls init before every one of them.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    // Clears every stored preference and removes any accounts view factory before each test.
    // Without this, defaults stored by one test, or the factory set in accountsTabContent, would
    // change what the next test sees.
    void init()
    {
        Preferences::standard().clear();
        SettingsView::setAccountsViewFactory({});
    }

    // Each tab gives the window its own fixed size: 600 wide, with heights of General 450, Display
    // 390, Accounts 440 and Advanced 490.
    void tabSizes()
    {
        SettingsView window;
        window.show();
        QCOMPARE(window.selectedTab(), SettingsTab::general);
        QCOMPARE(window.size(), QSize(600, 450));
        // The window offers no minimise button.
        QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(window.objectName(), QStringLiteral("settings"));
        const QList<QPair<QString, int>> heights = {{"Display", 390}, {"Accounts", 440}, {"Advanced", 490}, {"General", 450}};
        // The order Display, Accounts, Advanced, General checks that the height is applied on
        // every switch, including the return to the first tab. The raw value of the selected tab
        // must equal the button's name.
        for (const auto &[title, height] : heights) {
            clickTab(window, title);
            QCOMPARE(SettingsTabs::rawValue(window.selectedTab()), title);
            QCOMPARE(window.size(), QSize(600, height));
            // Equal minimum and maximum sizes mean the user cannot resize the window on any tab.
            QCOMPARE(window.minimumSize(), window.maximumSize());
        }
        // Choosing the shown tab keeps its content.
        QWidget *shown = window.tabView();
        clickTab(window, "General");
        // Comparing pointers shows that no new tab view was built for the tab already shown.
        QCOMPARE(window.tabView(), shown);
        // Closed and opened again, it starts afresh at General.
        clickTab(window, "Advanced");
        // Advanced is left selected before closing, so the following checks show that reopening
        // resets both the tab and the 450 height.
        window.close();
        window.show();
        QCOMPARE(window.selectedTab(), SettingsTab::general);
        QCOMPARE(window.size(), QSize(600, 450));
    }

    // Escape closes the window, from whatever control has the keyboard; an open list of
    // choices takes the first Escape for itself and the window stays.
    void escapeClosesTheWindow()
    {
        SettingsView window;
        window.show();
        window.activateWindow();
        // Key presses go to the active window; the long wait keeps slow or offscreen platforms
        // from failing before activation.
        QVERIFY(QTest::qWaitForWindowActive(&window, 30000));
        QVERIFY(openAdvanced(window, AdvancedSettingsTab::typography));
        // This is the first QComboBox found anywhere under the window, after the Typography
        // sub-tab has been selected.
        auto *choices = window.findChild<QComboBox *>();
        QVERIFY(choices);
        choices->setFocus();
        choices->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        // The first Escape goes to the open popup; the window must still be visible after the
        // popup closes.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(window.isVisible());
        // The second Escape goes to whichever widget holds focus, or to the window when none does.
        // This checks that the key reaches the window from a focused control.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        QTRY_VERIFY(!window.isVisible());
        // Opened again, a key on the window itself closes it as well.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!window.isVisible());
    }

    // The six sub-tab buttons of the Advanced tab fit the 600-pixel window side by side: each
    // shows its whole title, none is cut off at the window's edge.
    void advancedSubTabsFitTheWindow()
    {
        SettingsView window;
        window.show();
        QVERIFY(openAdvanced(window, AdvancedSettingsTab::appearance));
        // Lets pending layout requests run so that button geometries are final before they are
        // measured.
        QCoreApplication::processEvents();
        auto *bar = window.findChild<QWidget *>(QStringLiteral("advancedTabBar"));
        QVERIFY(bar && bar->parentWidget());
        const QWidget *visible = bar->parentWidget(); // the scroll area's viewport
        const QList<SettingsTabButton *> buttons = bar->findChildren<SettingsTabButton *>();
        QCOMPARE(buttons.size(), 6);
        for (SettingsTabButton *button : buttons) {
            // Maps the button's top-left corner into the viewport's coordinates so that its
            // rectangle can be compared with the visible area.
            const QRect shown(button->mapTo(visible, QPoint(0, 0)), button->size());
            QVERIFY2(visible->rect().contains(shown), qPrintable(button->text()));
            // A width below the size hint would mean the title is squeezed, even if the button
            // lies inside the viewport.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    // Opening tabs stores only the defaults of a few absent keys; nothing else, ever.
    void openingTabsStoresOnlyMissingDefaults()
    {
        SettingsView window;
        window.show();
        // Because init emptied the store, simply showing the window on General stores exactly two
        // keys: a zoom level of 10 and false for the skinparams override.
        QCOMPARE(storedValues(), (QVariantMap{{key("defaultZoomLevel"), 10}, {key("themeOverrideSkinparams"), false}}));
        clickTab(window, "Display");
        clickTab(window, "Accounts");
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::appearance);
        QVERIFY(advanced);
        // Visits every Advanced sub-tab so that each one has built its controls and had its chance
        // to store values.
        for (AdvancedSettingsTab tab : AdvancedSettingsTabs::allCases())
            advanced->setSelectedTab(tab);
        advanced->setSelectedTab(AdvancedSettingsTab::appearance);
        const QVariantMap expected{{key("defaultZoomLevel"), 10},          {key("themeOverrideSkinparams"), false},
                                   {key("showNumberedSignals"), true},     {key("numberedSignalsStyle"), "periods"},
                                   {key("descriptionLineHeight"), 18},     {key("noteBorderWidth"), 1},
                                   {key("participantBorderWidth"), 1},     {key("activationBoxBorderWidth"), 1.5}};
        // An exact map comparison: the six keys beyond the first two come from the Advanced
        // sub-tabs, Display and Accounts add none, and any other key written fails the test.
        QCOMPARE(storedValues(), expected);
    }

    // What a stored value shows as, and that showing it never rewrites it.
    void storedValuesAsShown_data()
    {
        // The setting column holds an int because StyleSetting is passed through int here and
        // converted back with StyleSetting(setting) in the test.
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QVariant>("shown");
        using S = StyleSetting;
        // A font size of 20 is shown as stored; 30, above 24, falls back to 14, as does "16"
        // stored as text, since only numbers are accepted.
        QTest::newRow("font size 20 within the slider's range") << key("descriptionFontSize") << QVariant(20) << int(S::descriptionFontSize) << QVariant(20.0);
        QTest::newRow("font size above 24") << key("descriptionFontSize") << QVariant(30) << int(S::descriptionFontSize) << QVariant(14.0);
        QTest::newRow("font size as text") << key("descriptionFontSize") << QVariant("16") << int(S::descriptionFontSize) << QVariant(14.0);
        // Padding keeps 20 even beyond the slider's range, while a border width of 5 falls back to
        // 1.
        QTest::newRow("padding 20 beyond the slider") << key("participantPadding") << QVariant(20) << int(S::participantPadding) << QVariant(20.0);
        QTest::newRow("border width out of range") << key("noteBorderWidth") << QVariant(5) << int(S::noteBorderWidth) << QVariant(1.0);
        // Opacity is clamped rather than reset: 5 shows as 1.0 and -2 as 0.0, unlike the font
        // size, which falls back to its default.
        QTest::newRow("opacity within the slider") << key("timelineOpacity") << QVariant(0.4) << int(S::timelineOpacity) << QVariant(0.4);
        QTest::newRow("opacity above the slider") << key("timelineOpacity") << QVariant(5) << int(S::timelineOpacity) << QVariant(1.0);
        QTest::newRow("opacity below the slider") << key("timelineOpacity") << QVariant(-2) << int(S::timelineOpacity) << QVariant(0.0);
        // A string stored where a bool is expected shows the default of true.
        QTest::newRow("numbering of the wrong type") << key("showNumberedSignals") << QVariant("yes") << int(S::showNumberedSignals) << QVariant(true);
        // Raw names are case-sensitive, so "Default" is not the default note style, and the folded
        // style is shown.
        QTest::newRow("note style other than default") << key("noteStyle") << QVariant("Default") << int(S::noteStyle) << QVariant(int(NoteStyle::folded));
        QTest::newRow("unknown family") << key("descriptionFontFamily") << QVariant("Georgia") << int(S::descriptionFontFamily) << QVariant(int(DescriptionFontFamily::system));
        // Bad colour texts show each setting's own default. An eight-digit text keeps its last
        // pair, 0x80, as the alpha value.
        QTest::newRow("bad colour") << key("noteBackgroundColor") << QVariant("#12345") << int(S::noteBackgroundColor) << QVariant(QColor(0xFE, 0xF3, 0xA4));
        QTest::newRow("colour with letters inside") << key("participantFontColor") << QVariant("#12GG56") << int(S::participantFontColor) << QVariant(QColor(0, 0, 0));
        QTest::newRow("colour with letters at the end") << key("noteBackgroundColor") << QVariant("#FF00ZZ") << int(S::noteBackgroundColor) << QVariant(QColor(0xFE, 0xF3, 0xA4));
        QTest::newRow("colour of the wrong type") << key("timelineColor") << QVariant(3) << int(S::timelineColor) << QVariant(QColor(0x33, 0x33, 0x33));
        QTest::newRow("eight-digit colour") << key("signalLineColor") << QVariant("#11223380") << int(S::signalLineColor) << QVariant(QColor(0x11, 0x22, 0x33, 0x80));
    }
    void storedValuesAsShown()
    {
        QFETCH(QString, storedKey);
        QFETCH(QVariant, stored);
        QFETCH(int, setting);
        QFETCH(QVariant, shown);
        Preferences::standard().setValue(storedKey, stored);
        // The value is read back rather than using stored, so the final check compares against
        // what Preferences actually holds after any conversion it applies.
        const QVariant before = Preferences::standard().value(storedKey);
        SettingsView window;
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::appearance);
        QVERIFY(advanced);
        // Every sub-tab is shown before the checks, so any control that might rewrite the key on
        // showing has run.
        for (AdvancedSettingsTab tab : AdvancedSettingsTabs::allCases())
            advanced->setSelectedTab(tab);
        QCOMPARE(advanced->values()->value(StyleSetting(setting)), shown);
        // Showing a value must not write it back, even when the value shown differs from the one
        // stored.
        QCOMPARE(Preferences::standard().value(storedKey), before);
    }

    // A numbering style that is none of the seven is shown as "1. 2. 3." and stored as such.
    void unknownNumberingStyleIsWrittenBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("unknown name") << QVariant("bold1");
        QTest::newRow("a name with a capital") << QVariant("Periods");
        QTest::newRow("empty") << QVariant("");
        QTest::newRow("not text") << QVariant(3);
    }
    void unknownNumberingStyleIsWrittenBack()
    {
        QFETCH(QVariant, stored);
        Preferences::standard().setValue(key("numberedSignalsStyle"), stored);
        SettingsView window;
        // Only the Signals sub-tab is opened; this alone is enough to replace the bad stored
        // value.
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::signals_);
        QVERIFY(advanced);
        QCOMPARE(advanced->values()->value(StyleSetting::numberedSignalsStyle), QVariant(int(NumberedSignalsStyle::periods)));
        auto *menu = advanced->findChild<QComboBox *>(key("numberedSignalsStyle"));
        QVERIFY(menu);
        QCOMPARE(menu->currentText(), QStringLiteral("1. 2. 3."));
        // Unlike the settings in storedValuesAsShown, the bad value is replaced in the store by
        // the raw name "periods".
        QCOMPARE(Preferences::standard().value(key("numberedSignalsStyle")), QVariant("periods"));
    }

    void fontSizeAboveEighteenIsShownAndKept()
    {
        // The value 20 is above 18 yet still accepted, as the earlier data row for 20 shows,
        // whereas 30 falls back.
        Preferences::standard().setValue(key("descriptionFontSize"), 20);
        SettingsView window;
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::typography);
        auto *slider = advanced->findChild<SteppedSlider *>(key("descriptionFontSize"));
        QVERIFY(slider);
        QCOMPARE(slider->steppedValue(), 20.0);
        // The value label is found by the setting's key plus ".value" and shows whole points.
        QCOMPARE(advanced->findChild<QLabel *>(key("descriptionFontSize") + ".value")->text(), QStringLiteral("20 pt"));
        // Another Typography control stores the size it shows, unchanged.
        auto *family = advanced->findChild<QComboBox *>(key("descriptionFontFamily"));
        // Changing another Typography control writes the store. The next check makes sure that
        // write does not clamp or reset the size.
        family->setCurrentIndex(family->findText("Georgia (DejaVu Serif)"));
        QCOMPARE(Preferences::standard().value(key("descriptionFontSize")).toDouble(), 20.0);
        // The combo box shows a display label, but the store receives the family's raw name.
        QCOMPARE(Preferences::standard().stringValue(key("descriptionFontFamily")), QStringLiteral("georgia"));
    }

    void numberingChangesAreAnnounced()
    {
        QList<QVariantMap> posted;
        QObject context;
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // Both observers append only the info map, so the test checks the key and new value
        // carried by each notification.
        center.observe("ShowNumberedSignalsDidChange", &context, [&](const QVariant &, const QVariantMap &info) { posted << info; });
        center.observe("NumberedSignalsStyleDidChange", &context, [&](const QVariant &, const QVariantMap &info) { posted << info; });
        SettingsView window;
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::signals_);
        // Opening the Signals sub-tab stores missing numbering defaults (see the expected map
        // above), yet posts no change notification.
        QVERIFY(posted.isEmpty());
        auto *box = advanced->findChild<QCheckBox *>(key("showNumberedSignals"));
        // Two clicks toggle from the default of true to false and back, giving one notification
        // each, in order.
        box->click();
        box->click();
        auto *style = advanced->findChild<QComboBox *>(key("numberedSignalsStyle"));
        style->setCurrentIndex(style->findText("A. B. C."));
        // Setting the current index again must post nothing, so the expected list has exactly
        // three entries.
        style->setCurrentIndex(style->currentIndex()); // the same choice again: nothing
        const QList<QVariantMap> expected = {{{"showNumberedSignals", false}},
                                             {{"showNumberedSignals", true}},
                                             {{"numberedSignalsStyle", "periodsUppercase"}}};
        QCOMPARE(posted, expected);
    }

    void colourWellStoresEveryChangeAndCancelGoesBack()
    {
        SettingsView window;
        window.show();
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::notes);
        auto *well = advanced->findChild<ColorWell *>(key("noteBackgroundColor"));
        QVERIFY(well);
        QTest::mouseClick(well, Qt::LeftButton);
        QVERIFY(well->dialog());
        // Opacity is editable, which is why stored colours carry an alpha pair.
        QVERIFY(well->dialog()->testOption(QColorDialog::ShowAlphaChannel));
        // Every change in the dialog is stored at once in the #RRGGBBAA form, before any OK.
        well->dialog()->setCurrentColor(QColor(0x10, 0x20, 0x30, 0x40));
        QCOMPARE(Preferences::standard().stringValue(key("noteBackgroundColor")), QStringLiteral("#10203040"));
        well->dialog()->setCurrentColor(QColor(0x10, 0x20, 0x31));
        // An opaque colour is written with an FF alpha, for example 0x10, 0x20, 0x31 becomes
        // "#102031FF".
        QCOMPARE(Preferences::standard().stringValue(key("noteBackgroundColor")), QStringLiteral("#102031FF"));
        // Cancelling restores the colour from before the dialog opened, the default FEF3A4, now
        // stored in the eight-digit form; the well shows it again as well.
        well->dialog()->reject();
        QCOMPARE(Preferences::standard().stringValue(key("noteBackgroundColor")), QStringLiteral("#FEF3A4FF"));
        QCOMPARE(well->color(), QColor(0xFE, 0xF3, 0xA4));
    }

    void resetAfterConfirmation()
    {
        Preferences &prefs = Preferences::standard();
        // The first three keys belong to the General tab and the fourth is not shown by the
        // Advanced tab; the later checks show that reset leaves all four alone.
        prefs.setValue(key("strictPlantUml"), true);
        prefs.setValue(key("defaultFontSize"), 16);
        prefs.setValue(key("htmlBackgroundColor"), "#101010");
        prefs.setValue(key("renderBlackAndWhite"), true);
        prefs.setValue(key("noteBorderColor"), "#112233");
        prefs.setValue(key("noteDescriptionPadding"), 10);
        prefs.setValue(key("signalArrowheadSize"), 12);
        SettingsView window;
        window.show();
        AdvancedSettingsView *advanced = openAdvanced(window, AdvancedSettingsTab::notes);
        auto *reset = advanced->findChild<QPushButton *>("resetDefault");
        // The snapshot is taken after the Notes sub-tab has opened, so defaults it stores are not
        // counted as a change made by asking.
        const QVariantMap before = storedValues();

        QTest::mouseClick(reset, Qt::LeftButton);
        QMessageBox *box = waitForConfirmation(advanced);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Reset to Default Values"));
        QCOMPARE(box->text(), QStringLiteral("This will reset all advanced settings to their default values. "
                                             "This action cannot be undone."));
        QCOMPARE(storedValues(), before); // asking changes nothing
        buttonTitled(box, "Cancel")->click();
        // Waits until the view no longer holds the box before comparing, so a late reset would
        // still be caught.
        QTRY_VERIFY(!advanced->resetConfirmation());
        QCOMPARE(storedValues(), before);

        QTest::mouseClick(reset, Qt::LeftButton);
        box = waitForConfirmation(advanced);
        QVERIFY(box);
        buttonTitled(box, "Reset")->click();
        QTRY_VERIFY(!advanced->resetConfirmation());

        // The reset keeps the selected sub-tab on Notes.
        QCOMPARE(advanced->selectedTab(), AdvancedSettingsTab::notes);
        // The shown Notes rows stored the changed colour again in the long form.
        QCOMPARE(prefs.stringValue(key("noteBorderColor")), QStringLiteral("#AAAAAAFF"));
        // The background colour, never changed, is stored in the six-digit form, unlike the border
        // colour above.
        QCOMPARE(prefs.stringValue(key("noteBackgroundColor")), QStringLiteral("#FEF3A4"));
        // The numeric defaults after reset are padding 6, arrowhead 8 and line height 18.
        QCOMPARE(prefs.doubleValue(key("noteDescriptionPadding")), 6.0);
        QCOMPARE(prefs.doubleValue(key("signalArrowheadSize")), 8.0);
        QCOMPARE(prefs.doubleValue(key("descriptionLineHeight")), 18.0);
        QCOMPARE(prefs.stringValue(key("noteStyle")), QStringLiteral("folded"));
        // The shown controls follow the reset values, not only the store.
        QCOMPARE(advanced->findChild<SteppedSlider *>(key("noteDescriptionPadding"))->steppedValue(), 6.0);
        QCOMPARE(advanced->findChild<QComboBox *>(key("noteStyle"))->currentText(), QStringLiteral("Folded"));
        // The General tab's settings and the hidden ones stay.
        QCOMPARE(prefs.value(key("strictPlantUml")), QVariant(true));
        QCOMPARE(prefs.doubleValue(key("defaultFontSize")), 16.0);
        QCOMPARE(prefs.stringValue(key("htmlBackgroundColor")), QStringLiteral("#101010"));
        QCOMPARE(prefs.value(key("renderBlackAndWhite")), QVariant(true));
    }

    void generalTabThemes()
    {
        Preferences &prefs = Preferences::standard();
        prefs.setValue(key("renderBlackAndWhite"), true);
        prefs.setValue(key("renderInvertedBlackAndWhite"), true);
        SettingsView window;
        // This is only the first radio button under the window; the test needs just that one
        // exists.
        auto *inverted = window.findChild<QRadioButton *>();
        QList<QRadioButton *> radios = window.tabView()->findChildren<QRadioButton *>();
        QCOMPARE(radios.size(), 3);
        QVERIFY(inverted);
        // Both flags stored as true select the third radio, the inverted theme, matching
        // colorThemeFromFlags(true, true) in the value tests.
        QVERIFY(radios.at(2)->isChecked());
        // The first radio clears both flags.
        radios.at(0)->click();
        QCOMPARE(prefs.value(key("renderBlackAndWhite")), QVariant(false));
        QCOMPARE(prefs.value(key("renderInvertedBlackAndWhite")), QVariant(false));
        radios.at(1)->click();
        // Choosing the inverted theme stores false for plain black and white, so the pair written
        // differs from the true, true pair that was read at the start.
        radios.at(2)->click();
        QCOMPARE(prefs.value(key("renderBlackAndWhite")), QVariant(false));
        QCOMPARE(prefs.value(key("renderInvertedBlackAndWhite")), QVariant(true));
    }

    void layoutChoice()
    {
        QStringList posted;
        QObject context;
        NotificationCenter::defaultCenter().observe("AppLayoutDidChange", &context,
                                                    [&](const QVariant &object, const QVariantMap &) { posted << object.toString(); });
        QCOMPARE(AppLayoutManager::shared().selectedLayout(), AppLayout::leftMainRight);
        // The window is constructed directly on the Display tab.
        SettingsView window(SettingsTab::display);
        window.show();
        const QList<QRadioButton *> radios = window.tabView()->findChildren<QRadioButton *>();
        QCOMPARE(radios.size(), 4);
        for (QRadioButton *radio : radios)
            QVERIFY(!radio->isChecked()); // the default arrangement is not offered here
        // The layout key has no prefix, and showing the tab must not store it.
        QCOMPARE(Preferences::standard().contains("appLayout"), false);

        // A click on the drawing or the name chooses the row.
        const QList<LayoutPickerRow *> rows = window.tabView()->findChildren<LayoutPickerRow *>();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(3)->layout(), AppLayout::codeEditorLeftMainAndFileListRight);
        // The click lands on the row, not on its radio button, and still chooses the layout.
        QTest::mouseClick(rows.at(3), Qt::LeftButton);
        const QString title = QStringLiteral("Code Editor on Left, Main Area and File List (Right)");
        // The layout is stored by its full title, which is also the notification's object.
        QCOMPARE(Preferences::standard().stringValue("appLayout"), title);
        QCOMPARE(posted, QStringList{title});
        QCOMPARE(AppLayoutManager::shared().selectedLayout(), AppLayout::codeEditorLeftMainAndFileListRight);
        QVERIFY(radios.at(3)->isChecked());

        // The radios are exclusive: choosing the third one unchecks the fourth.
        radios.at(2)->click();
        QCOMPARE(Preferences::standard().stringValue("appLayout"),
                 QStringLiteral("Left Sidebar, Split view (file list on top and code editor on bottom)"));
        QVERIFY(!radios.at(3)->isChecked());
        QVERIFY(radios.at(2)->isChecked());
        radios.at(2)->click(); // choosing it again changes nothing
        QVERIFY(radios.at(2)->isChecked());
        // Only two notifications in total: clicking the chosen radio again posts none.
        QCOMPARE(posted.size(), 2);
    }

    // The Display tab fits the window's width: a long layout name wraps rather than making the
    // tab scroll sideways, and every name is whole.
    void displayTabFitsItsWidth()
    {
        SettingsView window(SettingsTab::display);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *scroll = window.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Waits for all four rows, then lets layout settle before the scroll bar is read.
        QTRY_COMPARE(window.tabView()->findChildren<LayoutPickerRow *>().size(), 4);
        QCoreApplication::processEvents();
        // A maximum of zero means the content is no wider than the viewport.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        bool wrapped = false;
        for (LayoutPickerRow *row : window.tabView()->findChildren<LayoutPickerRow *>()) {
            auto *name = row->findChild<QLabel *>();
            QVERIFY(name);
            // Maps the name label into viewport coordinates to check that it is not cut off at
            // either edge.
            const QRect inView(name->mapTo(scroll->viewport(), QPoint()), name->size());
            QVERIFY2(scroll->viewport()->rect().contains(inView), qPrintable(name->text()));
            const int lineHeight = name->fontMetrics().height();
            // all of its lines are there
            QVERIFY2(name->height() >= (name->wordWrap() ? name->heightForWidth(name->width()) : lineHeight), qPrintable(name->text()));
            // The text either fits on one line or the label is at least two lines tall, so a long
            // name must wrap rather than be clipped.
            QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <= name->width() || name->height() >= 2 * lineHeight,
                     qPrintable(name->text()));
            wrapped = wrapped || name->height() >= 2 * lineHeight;
        }
        QVERIFY(wrapped); // the split layout's name is longer than one line
    }

    // No colour of the window is fixed: a dark desktop palette darkens all of it.
    void followsTheDesktopPalette()
    {
        // The current palette is kept so that it can be restored for the tests that run after this
        // one in the same process.
        const QPalette light = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
        dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
        dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
        dark.setColor(QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
        dark.setColor(QPalette::Highlight, QColor(0x3D, 0x8E, 0xF0));
        QApplication::setPalette(dark);
        for (SettingsTab tab : SettingsTabs::allCases()) {
            SettingsView window(tab);
            window.show();
            // grab renders the window offscreen; when the screenshots environment variable names a
            // folder, each tab's image is saved there too.
            const QImage shot = window.grab().toImage();
            if (!qEnvironmentVariableIsEmpty("ORVINTA_SCREENSHOTS"))
                shot.save(qEnvironmentVariable("ORVINTA_SCREENSHOTS") + "/dark-" + SettingsTabs::rawValue(tab) + ".png");
            int light = 0;
            // Samples every seventh pixel in both directions and counts those with a lightness
            // above 200.
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 7)
                    if (QColor(shot.pixel(x, y)).lightness() > 200)
                        ++light;
            // Only text and symbols may be light: a few points of the grid, never a surface.
            QVERIFY2(light * 100 < (shot.width() / 7) * (shot.height() / 7) * 3, qPrintable(SettingsTabs::rawValue(tab)));
        }
        QApplication::setPalette(light);
    }

    void accountsTabContent()
    {
        SettingsView window(SettingsTab::accounts);
        // With no factory set (init cleared it), the Accounts tab shows a plain label.
        QVERIFY(qobject_cast<QLabel *>(window.tabView()));
        // The factory is set after the window was built; switching away and back makes the tab
        // view be built again, so the factory is used.
        SettingsView::setAccountsViewFactory([] {
            auto *view = new QWidget;
            view->setObjectName("accountsView");
            return view;
        });
        window.setSelectedTab(SettingsTab::general);
        window.setSelectedTab(SettingsTab::accounts);
        QCOMPARE(window.tabView()->objectName(), QStringLiteral("accountsView"));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
