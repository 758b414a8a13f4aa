// Windows on a small screen: an 800×600 screen at twice the scale, as a high-density laptop
// panel or a projector gives. Every window fits the screen, and what does not fit scrolls.
#include "app/AppDelegate.h"
#include "assistant/AssistantWindow.h"
#include "documents/SavePanelHelper.h"
#include "settings/ColorWell.h"
#include "app/MainWindowAdapters.h"
#include "mainwindow/ContentView.h"
#include "platform/Preferences.h"
#include "platform/ScreenFit.h"
#include "platform/WebEngineSetup.h"
#include "webbridge/AppSchemeHandler.h"
#include "settings/AppLayout.h"
#include "settings/AppLayoutManager.h"
#include "settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPointer>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <memory>

class SmallScreenTest : public QObject
{
    Q_OBJECT

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // True when the user can bring the widget into view: every scroll area that holds it either
    // shows that part of its content or has a scroll bar to get there, and the outermost area
    // lies within the window.
    static bool reachable(QWidget *widget)
    {
        QWidget *outermost = widget;
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
            auto *scroll = qobject_cast<QScrollArea *>(w);
            if (!scroll || !scroll->widget())
                continue;
            const QRect inContent(widget->mapTo(scroll->widget(), QPoint()), widget->size());
            const QSize view = scroll->viewport()->size();
            const bool wider = inContent.right() >= view.width() && scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            const bool taller = inContent.bottom() >= view.height() && scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            if ((wider && scroll->horizontalScrollBar()->maximum() == 0) || (taller && scroll->verticalScrollBar()->maximum() == 0)
                || wider || taller)
                return false;
            outermost = scroll;
        }
        const QRect inWindow(outermost->mapTo(outermost->window(), QPoint()), outermost->size());
        return outermost->window()->rect().contains(inWindow);
    }

    // The dialog's window is no larger than the screen's area, and its buttons lie within it.
    static void verifyFits(QWidget *window, QDialogButtonBox *buttons)
    {
        QVERIFY2(window->width() <= area().width() && window->height() <= area().height(),
                 qPrintable(QStringLiteral("%1×%2 on a screen of %3×%4")
                                .arg(window->width()).arg(window->height()).arg(area().width()).arg(area().height())));
        QVERIFY(buttons);
        for (QAbstractButton *button : buttons->buttons())
            if (button->isVisible())
                QVERIFY2(window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size())),
                         qPrintable(button->text()));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(area().size(), QSize(400, 300));
        Preferences::standard().clear();
    }

    void theMainWindowFitsInEveryLayout()
    {
        AppDelegate delegate;
        ContentView window((new MainWindowAdapters(&delegate, &delegate))->services());
        QVERIFY(window.width() <= area().width() && window.height() <= area().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
        for (AppLayout layout : AppLayouts::allCases()) {
            AppLayoutManager::shared().setSelectedLayout(layout);
            QTRY_VERIFY(!window.isAnimating());
            QCoreApplication::processEvents();
            QVERIFY2(window.width() <= area().width(), qPrintable(AppLayouts::rawValue(layout) + QStringLiteral(": ")
                                                                  + QString::number(window.width())));
            QVERIFY2(window.height() <= area().height(), qPrintable(AppLayouts::rawValue(layout)));
        }
    }

    void everySettingCanBeReached()
    {
        SettingsView settings(SettingsTab::general, 600);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings, 30000));
        for (SettingsTab tab : SettingsTabs::allCases()) {
            settings.setSelectedTab(tab);
            QCoreApplication::processEvents();
            QVERIFY(settings.width() <= area().width() && settings.height() <= area().height());
        }
        settings.setSelectedTab(SettingsTab::advanced);
        QCoreApplication::processEvents();
        // Every sub-tab button, and on each sub-tab its last row and Reset Default.
        QList<QAbstractButton *> subTabs;
        for (QAbstractButton *button : settings.tabView()->findChildren<QAbstractButton *>())
            if (button->parentWidget() && button->parentWidget()->objectName() == QLatin1String("advancedTabBar"))
                subTabs << button;
        QStringList names;
        for (QAbstractButton *button : subTabs) {
            names << button->text();
            QVERIFY2(reachable(button), qPrintable(button->text()));
            button->click();
            QCoreApplication::processEvents();
            auto *reset = settings.tabView()->findChild<QPushButton *>(QStringLiteral("resetDefault"));
            QVERIFY(reset);
            QVERIFY2(reachable(reset), qPrintable(button->text()));
        }
        QVERIFY(names.contains(QStringLiteral("Activate")));
        QVERIFY(names.contains(QStringLiteral("Notes")));
    }

    // Every scroll bar of the settings window draws its thumb where the part shown lies: the
    // thumb is the part of the bar that stands out (darker than its track), and it sits at the
    // start while the start is shown and at the end while the end is.
    void settingsScrollBarThumbsAreWhereTheViewIs()
    {
        SettingsView settings(SettingsTab::general, 600);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        const auto lightness = [](const QImage &image, const QRect &area) {
            double sum = 0;
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x, ++count)
                    sum += qGray(image.pixel(x, y));
            return count ? sum / count : -1.0;
        };
        int seen = 0;
        const auto check = [&](const QString &where) {
            for (QScrollBar *bar : settings.findChildren<QScrollBar *>()) {
                if (!bar->isVisible() || bar->maximum() == 0)
                    continue;
                ++seen;
                for (int value : {bar->minimum(), bar->maximum()}) {
                    bar->setValue(value);
                    QStyleOptionSlider option;
                    option.initFrom(bar);
                    option.orientation = bar->orientation();
                    option.minimum = bar->minimum();
                    option.maximum = bar->maximum();
                    option.sliderPosition = option.sliderValue = bar->value();
                    option.pageStep = bar->pageStep();
                    option.singleStep = bar->singleStep();
                    option.upsideDown = bar->invertedAppearance();
                    option.subControls = QStyle::SC_All;
                    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
                    const QRect track = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
                    const QString what = where + QStringLiteral(": the ")
                                         + (bar->orientation() == Qt::Horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical"))
                                         + QStringLiteral(" bar at ") + QString::number(value);
                    // where the view is, the thumb is
                    const bool atStart = value == bar->minimum();
                    const int thumbStart = bar->orientation() == Qt::Horizontal ? thumb.left() - track.left() : thumb.top() - track.top();
                    const int thumbEnd = bar->orientation() == Qt::Horizontal ? track.right() - thumb.right() : track.bottom() - thumb.bottom();
                    QVERIFY2((atStart ? thumbStart : thumbEnd) <= 1, qPrintable(what));
                    // and it is what the eye takes for the thumb: the rest of the track is lighter
                    const QImage image = bar->grab().toImage().scaled(bar->size());
                    QRect rest = track;
                    if (bar->orientation() == Qt::Horizontal)
                        atStart ? rest.setLeft(thumb.right() + 2) : rest.setRight(thumb.left() - 2);
                    else
                        atStart ? rest.setTop(thumb.bottom() + 2) : rest.setBottom(thumb.top() - 2);
                    const QRect inner = thumb.adjusted(2, 2, -2, -2);
                    QVERIFY2(lightness(image, inner) + 25 < lightness(image, rest.adjusted(0, 2, 0, -2)),
                             qPrintable(what + QStringLiteral(": thumb ") + QString::number(lightness(image, inner))
                                        + QStringLiteral(", track ") + QString::number(lightness(image, rest))));
                }
            }
        };
        for (SettingsTab tab : SettingsTabs::allCases()) {
            settings.setSelectedTab(tab);
            QCoreApplication::processEvents();
            check(SettingsTabs::rawValue(tab));
        }
        QVERIFY(seen >= 2);
    }

    // The colour picker, taller than the screen, scrolls above its OK and Cancel; the save
    // dialog (Export, Save As) shrinks to the screen.
    void theColourDialogFitsAndAnswers()
    {
        for (const bool ok : {true, false}) {
            ColorWell well;
            well.setColor(QColor(0x11, 0x22, 0x33));
            well.show();
            QColor reported;
            connect(&well, &ColorWell::colorChanged, &well, [&reported](const QColor &c) { reported = c; });
            well.click();
            QVERIFY(well.dialog());
            QPointer<QWidget> window = well.dialog()->window();
            QVERIFY(window != &well);
            QTRY_VERIFY(window->isVisible());
            verifyFits(window, window->findChild<QDialogButtonBox *>());
            if (QTest::currentTestFailed())
                return;
            well.dialog()->setCurrentColor(QColor(0x80, 0x40, 0x20, 0x40));
            QCOMPARE(reported, QColor(0x80, 0x40, 0x20, 0x40));
            QDialogButtonBox *buttons = window->findChild<QDialogButtonBox *>();
            QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
            QTRY_VERIFY(!window);
            QCOMPARE(well.color(), ok ? QColor(0x80, 0x40, 0x20, 0x40) : QColor(0x11, 0x22, 0x33));
        }
    }

    void theSaveDialogFits()
    {
        QTemporaryDir folder;
        SavePanelHelper::SavePanelConfig config;
        config.title = QStringLiteral("Export");
        config.defaultFileName = QStringLiteral("diagram.png");
        config.allowedContentTypes = {QStringLiteral("image/png")};
        config.directory = folder.path();
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        SavePanelHelper::showSavePanel(config, [answer](std::optional<QString> path) { *answer = path; });
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    return d;
            return static_cast<QFileDialog *>(nullptr);
        }()));
        verifyFits(dialog, dialog->findChild<QDialogButtonBox *>());
        if (QTest::currentTestFailed())
            return;
        dialog->reject();
        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, std::nullopt);
    }

    // The assistant window opens beside the main window and on the screen, however little room
    // the main window leaves; raised again after the screen shrank, it comes back onto it.
    void theAssistantWindowIsPlacedOnTheScreen()
    {
        QWidget main;
        main.resize(200, 200);
        main.move(area().right() - 220, area().top() + 20);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        AssistantWindow assistant(QStringLiteral("http://127.0.0.1:9/"));
        assistant.showBeside(&main);
        QVERIFY(QTest::qWaitForWindowExposed(&assistant));
        QTRY_VERIFY2(area().contains(assistant.frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3×%4 on a screen of %5×%6")
                                    .arg(assistant.frameGeometry().x()).arg(assistant.frameGeometry().y())
                                    .arg(assistant.frameGeometry().width()).arg(assistant.frameGeometry().height())
                                    .arg(area().width()).arg(area().height())));

        assistant.move(area().right() - 40, area().top());
        QTRY_COMPARE(assistant.frameGeometry().x(), area().right() - 40);
        assistant.bringForward();
        QTRY_VERIFY(area().contains(assistant.frameGeometry()));
    }

    void placingWithinTheScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("placed");
        // a 1400×900 screen's area
        QTest::newRow("fits") << QRect(100, 50, 460, 700) << QRect(100, 50, 460, 700);
        QTest::newRow("past the right edge") << QRect(1093, 0, 460, 700) << QRect(940, 0, 460, 700);
        QTest::newRow("past the top-left corner") << QRect(-30, -10, 460, 700) << QRect(0, 0, 460, 700);
        QTest::newRow("taller than the screen") << QRect(10, 300, 460, 1000) << QRect(10, 0, 460, 900);
    }
    void placingWithinTheScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, placed);
        QCOMPARE(ScreenFit::placedWithin(frame, QRect(0, 0, 1400, 900)), placed);
    }
};

int main(int argc, char *argv[])
{
    // One 800×600 screen, drawn at twice the scale: 400×300 of room for windows.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "2");
    WebEngineSetup::prepare();
    AppSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    SmallScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
