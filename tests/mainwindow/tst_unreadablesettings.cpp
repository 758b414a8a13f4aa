// A settings file that cannot be read at start: the application starts on empty settings, keeps
// the file aside, and the main window says so once, naming where the file was kept.
#include "app/AppDelegate.h"
#include "app/MainWindowAdapters.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/NoticeSource.h"
#include "mainwindow/ToastView.h"
#include "platform/Preferences.h"
#include "platform/WebEngineSetup.h"
#include "webbridge/AppSchemeHandler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

class UnreadableSettingsTest : public QObject
{
    Q_OBJECT

    // The unreadable file, written before anything reads the settings.
    static inline const QByteArray kUnreadable = "{ \"com.orvinta.appLayout\": \"Main Area Only\", \"com.orvinta.virtualFol";

private slots:
    void theWindowSaysItOnceNamingTheKeptCopy()
    {
        const QString path = Preferences::defaultFilePath();
        const QString kept = path + QStringLiteral(".unreadable");
        QVERIFY(QFile::exists(path));
        AppDelegate delegate;
        auto *adapters = new MainWindowAdapters(&delegate, &delegate);
        QStringList failures;
        QObject listening; // the notices are heard only while the list is there
        connect(&delegate, &AppDelegate::noticeRequested, &listening, [&failures](const QString &message, bool error) {
            if (error)
                failures << message;
        });
        {
            // what the window shows at the moment each message reaches it
            QStringList shown;
            QList<int> durations;
            ContentView window(adapters->services());
            connect(adapters->services().notices, &NoticeSource::noticeRequested, &window, [&window, &shown, &durations]() {
                if (const auto notice = window.toasts()->currentNotice()) {
                    shown << notice->title;
                    durations << notice->durationMs;
                }
            });
            window.show();
            QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 30000);
            QVERIFY2(failures.first().contains(QStringLiteral("settings could not be read")), qPrintable(failures.first()));
            QVERIFY2(failures.first().contains(kept), qPrintable(failures.first()));
            QCOMPARE(shown, failures);
            // It stays until the user closes it: on a busy machine a notice of a few seconds may
            // be gone before the window is first drawn.
            QCOMPARE(durations, QList<int>{0});
            QVERIFY(window.toasts()->currentNotice());
        }
        QFile copy(kept);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), kUnreadable);
        QCOMPARE(QFileInfo(kept).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());

        // A later change of a setting writes a new file; the kept copy stays as it was.
        Preferences::standard().setValue(QStringLiteral("com.orvinta.appLayout"), QStringLiteral("Main Area Only"));
        QVERIFY(copy.seek(0));
        QCOMPARE(copy.readAll(), kUnreadable);

        // A window made afterwards (the main window opened again) does not say it again.
        ContentView again(adapters->services());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // what the window has to say goes out in the next turn: one turn later it has been said
        bool turned = false;
        QTimer::singleShot(0, &again, [&turned]() { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(failures.size(), 1);
        QVERIFY(!again.toasts()->currentNotice());
    }

public:
    static bool writeUnreadableFile()
    {
        const QString path = Preferences::defaultFilePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(kUnreadable) == kUnreadable.size();
    }
};

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    AppSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    // Before the settings are first read, as a file damaged since the last run would be.
    if (!UnreadableSettingsTest::writeUnreadableFile())
        return 1;
    UnreadableSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unreadablesettings.moc"
