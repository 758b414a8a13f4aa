// Zoom of the diagram page: menu and key steps with their bounds, the toolbar's own bounds and
// the polled mirror of the page's zoom.
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/WebEngineSetup.h"
#include "platform/WebView.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/ZoomControlsToolbar.h"
#include "webbridge/ZoomLevelObserver.h"
#include "webbridge/ZoomManager.h"
#include "SharedAnswer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>

namespace {
QVariant evaluate(WebView *view, const QString &script)
{
    SharedAnswer<ScriptResult> result;
    view->evaluateJavaScript(script, result.receiver());
    return result.wait(qPrintable(script.left(200))) ? result->value : QVariant();
}

// The page reports its zoom as a factor; scaling by 1000, rounding and dividing by 10 gives a
// percent to one decimal. For example, a factor of 1.4349 becomes 1434.9, rounds to 1435 and reads
// as 143.5.
double pagePercent(WebView *view)
{
    return evaluate(view, QStringLiteral("Math.round(window.getCurrentZoomLevel() * 1000) / 10")).toDouble();
}

// Records the info map of every zoomLevelDidChange post made after construction, so a test creates
// it just before the action whose posts it counts.
struct ZoomPosts
{
    QList<QVariantMap> infos;
    QObject context;
    ZoomPosts()
    {
        NotificationCenter::defaultCenter().observe(ZoomManager::zoomLevelDidChange, &context,
                                                    [this](const QVariant &, const QVariantMap &info) { infos << info; });
    }
};
} // namespace

class TestZoom : public QObject
{
    Q_OBJECT
    AppDelegate *m_delegate = nullptr;
    WebView *m_page = nullptr;

    // Sets the page directly with a percent; the trailing undefined leaves the script no value to
    // send back.
    void setPage(double percent)
    {
        evaluate(m_page, QStringLiteral("window.setZoomLevel(%1); undefined").arg(percent));
    }

private slots:
    void initTestCase()
    {
        m_delegate = new AppDelegate;
        m_page = new WebView;
        QSignalSpy loaded(m_page, &QWebEngineView::loadFinished);
        m_page->load(QUrl::fromLocalFile(LocalHTMLWebView::pageFilePath(QStringLiteral("index"), QStringLiteral("WebContent"))));
        // Waits up to 30 seconds for the diagram page to load before any test touches its zoom.
        QVERIFY(loaded.wait(30000));
    }
    void cleanupTestCase()
    {
        delete m_page;
        delete m_delegate;
    }

    // A manager with no indexWebView still posts 100 on reset, while zoomIn has no page to read a
    // level from and posts nothing. The 50 ms wait gives any late post time to arrive.
    void resetWithoutAPageStillPosts()
    {
        ZoomManager manager;
        ZoomPosts posts;
        manager.resetZoom();
        QCOMPARE(posts.infos.size(), 1);
        QCOMPARE(posts.infos.at(0).value(ZoomManager::zoomPercentKey).toDouble(), 100.0);
        manager.zoomIn(); // no page: nothing to answer, nothing posted
        QTest::qWait(50);
        QCOMPARE(posts.infos.size(), 1);
    }

    // From 143, Zoom In gives 150 but Zoom Out gives 130. 300 is the upper bound, reached from 295
    // and kept from 300, and 50 is kept on Zoom Out. 250 still steps to 260, beyond the toolbar's
    // own bound.
    void menuStepsAndBounds_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("expected");
        QTest::newRow("143 in") << 143.0 << true << 150.0;
        QTest::newRow("143 out") << 143.0 << false << 130.0;
        QTest::newRow("295 in") << 295.0 << true << 300.0;
        QTest::newRow("300 in") << 300.0 << true << 300.0;
        QTest::newRow("50 out") << 50.0 << false << 50.0;
        QTest::newRow("250 in") << 250.0 << true << 260.0;
    }
    void menuStepsAndBounds()
    {
        QFETCH(double, start);
        QFETCH(bool, in);
        QFETCH(double, expected);
        ZoomManager manager;
        manager.indexWebView = m_page;
        setPage(start);
        // Created after setPage, so only the manager's own post is counted, and that post must
        // agree with what the page then reports.
        ZoomPosts posts;
        in ? manager.zoomIn() : manager.zoomOut();
        QTRY_COMPARE(posts.infos.size(), 1);
        QCOMPARE(posts.infos.at(0).value(ZoomManager::zoomPercentKey).toDouble(), expected);
        QCOMPARE(pagePercent(m_page), expected);
    }

    // Toolbar Zoom In never goes past 150 and Zoom Out never below 50. A level the menu or keys
    // left outside that range stays put on the step that would push it further out, as 250 in and
    // 30 out show. 55 in gives 70, and 104.9 gives 110 and 90.
    void toolbarSteps_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("zoomIn");
        QTest::addColumn<double>("zoomOut");
        QTest::newRow("145") << 145.0 << 150.0 << 140.0;
        QTest::newRow("55") << 55.0 << 70.0 << 50.0;
        QTest::newRow("150") << 150.0 << 150.0 << 140.0;
        QTest::newRow("250 from the menu") << 250.0 << 250.0 << 240.0;
        QTest::newRow("200 from the keys") << 200.0 << 200.0 << 190.0;
        QTest::newRow("30 from the menu") << 30.0 << 40.0 << 30.0;
        QTest::newRow("50") << 50.0 << 60.0 << 50.0;
        QTest::newRow("104.9") << 104.9 << 110.0 << 90.0;
    }
    void toolbarSteps()
    {
        QFETCH(double, level);
        QFETCH(double, zoomIn);
        QFETCH(double, zoomOut);
        QCOMPARE(ZoomControlsToolbar::zoomInTarget(level), zoomIn);
        QCOMPARE(ZoomControlsToolbar::zoomOutTarget(level), zoomOut);
    }

    void toolbarFollowsThePageAndTheMenu()
    {
        setPage(100);
        ZoomControlsToolbar toolbar;
        toolbar.setIndexWebView(m_page);
        toolbar.show();
        ZoomLevelObserver *observer = toolbar.zoomObserver();
        // The toolbar polls only while shown, so the test waits for polling to start before
        // changing the page.
        QTRY_VERIFY(observer->isPolling());

        // The menu goes beyond the toolbar's own bounds; the toolbar applies it as it comes.
        m_delegate->setIndexWebView(m_page);
        // Both the delegate and its zoom manager must point at the page for the menu step to reach
        // it. Both are cleared at the end so later tests start without it.
        m_delegate->zoomManager()->indexWebView = m_page;
        setPage(240);
        m_delegate->zoomManager()->zoomIn();
        // From 240 the menu steps to 250, above the toolbar's 150 bound, and the observer follows
        // it.
        QTRY_COMPARE(observer->zoomLevel(), 250.0);
        QCOMPARE(toolbar.percentLabel()->text(), QStringLiteral("250%"));
        // Its own Zoom In then leaves it there (never smaller); its Zoom Out steps down.
        toolbar.zoomInButton()->click();
        QTRY_COMPARE(observer->zoomLevel(), 250.0);
        QCOMPARE(pagePercent(m_page), 250.0);
        toolbar.zoomOutButton()->click();
        QTRY_COMPARE(pagePercent(m_page), 240.0);
        QTRY_COMPARE(observer->zoomLevel(), 240.0);

        // A change without "zoomPercent" (the page's own message) changes nothing.
        NotificationCenter::defaultCenter().post(ZoomManager::zoomLevelDidChange, {}, {{"zoomLevel", 2.0}});
        // The info map carries only zoomLevel and must not be applied to the page; the 100 ms wait
        // gives any reaction time to show.
        QTest::qWait(100);
        QCOMPARE(pagePercent(m_page), 240.0);

        // The poll takes only moves of more than half a percent.
        toolbar.resetButton()->click();
        QTRY_COMPARE(observer->zoomLevel(), 100.0);
        setPage(100.4);
        // 100.4 is only 0.4 from the observed 100, inside the half-percent threshold, so even
        // after four poll intervals the observer keeps 100.
        QTest::qWait(4 * ZoomLevelObserver::pollIntervalMs);
        QCOMPARE(observer->zoomLevel(), 100.0);
        setPage(100.6);
        QTRY_VERIFY(qAbs(observer->zoomLevel() - 100.6) < 1e-9);
        // The label still reads 100% at 100.6 because percentText drops the fraction.
        QCOMPARE(toolbar.percentLabel()->text(), QStringLiteral("100%"));

        toolbar.hide();
        // Hiding the toolbar ends the poll.
        QVERIFY(!observer->isPolling());
        m_delegate->setIndexWebView(nullptr);
        m_delegate->zoomManager()->indexWebView = nullptr;
    }

    void percentLabelText()
    {
        // The expected texts show the fraction dropped, not rounded: 99.99 gives 99%, and NaN
        // gives a dash.
        QCOMPARE(ZoomControlsToolbar::percentText(110.4), QStringLiteral("110%"));
        QCOMPARE(ZoomControlsToolbar::percentText(99.99), QStringLiteral("99%"));
        QCOMPARE(ZoomControlsToolbar::percentText(qQNaN()), QStringLiteral("—%"));
    }

    void zoomKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("action");
        using A = AppDelegate::ZoomKeyAction;
        const int ctrl = Qt::ControlModifier, pad = Qt::KeypadModifier;
        QTest::newRow("ctrl 0") << int(Qt::Key_0) << ctrl << "0" << int(A::reset);
        QTest::newRow("ctrl =") << int(Qt::Key_Equal) << ctrl << "=" << int(A::zoomIn);
        QTest::newRow("ctrl -") << int(Qt::Key_Minus) << ctrl << "-" << int(A::zoomOut);
        // Ctrl with keypad 0 resets even with empty key text, and Ctrl with keypad plus zooms in
        // like Ctrl with equals. Ctrl with keypad 5, and 0 without Ctrl, do nothing.
        QTest::newRow("ctrl keypad 0") << int(Qt::Key_0) << (ctrl | pad) << "" << int(A::reset);
        QTest::newRow("ctrl keypad +") << int(Qt::Key_Plus) << (ctrl | pad) << "+" << int(A::zoomIn);
        QTest::newRow("ctrl keypad -") << int(Qt::Key_Minus) << (ctrl | pad) << "-" << int(A::zoomOut);
        QTest::newRow("keypad 0 alone") << int(Qt::Key_0) << pad << "0" << int(A::none);
        QTest::newRow("0 alone") << int(Qt::Key_0) << 0 << "0" << int(A::none);
        QTest::newRow("ctrl s") << int(Qt::Key_S) << ctrl << "s" << int(A::none);
        QTest::newRow("ctrl keypad 5") << int(Qt::Key_5) << (ctrl | pad) << "5" << int(A::none);
    }
    void zoomKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, action);
        QCOMPARE(int(AppDelegate::zoomKeyAction(key, Qt::KeyboardModifiers(modifiers), text)), action);
    }

    // The monitor sees key presses anywhere in the application and uses up only the zoom keys.
    void keyMonitorUsesUpZoomKeysOnly()
    {
        m_delegate->installKeyEventMonitor();
        // Installing twice is allowed; a single remove below still leaves no monitor, so the
        // second install does not add another.
        m_delegate->installKeyEventMonitor();
        QLineEdit field;
        field.show();
        ZoomPosts posts;
        // Ctrl+0 posts one reset and is used up, so the field gets no text; keypad 0 without Ctrl
        // reaches the field and types 0.
        QTest::keyClick(&field, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(posts.infos.size(), 1);
        QCOMPARE(field.text(), QString());
        QTest::keyClick(&field, Qt::Key_0, Qt::KeypadModifier);
        QCOMPARE(field.text(), QStringLiteral("0"));
        QCOMPARE(posts.infos.size(), 1);
        m_delegate->removeKeyEventMonitor();
        QVERIFY(!m_delegate->hasKeyEventMonitor());
        // With the monitor removed, Ctrl+0 posts nothing more.
        QTest::keyClick(&field, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(posts.infos.size(), 1);
    }
};

int main(int argc, char **argv)
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    TestZoom test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_zoom.moc"
