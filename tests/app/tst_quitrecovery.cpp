// Quitting with unsaved edits: the latest editor text, kept natively with every edit, is
// written as the recovery copy while the application quits.
#include "AnswerQuestion.h"
#include "StdoutCapture.h"
#include "TestFiles.h"
#include "TinyDisk.h"
#include "app/AppDelegate.h"
#include "app/QuitGuard.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/DocumentFileReader.h"
#include "documents/RecoveryFileManager.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

namespace {

// A delegate whose current file is a diagram saved in a temporary folder, and the notices it asks
// the window to show (heard only while the list is there).
struct DelegateWithFile
{
    explicit DelegateWithFile(const QString &name) : document(dir.filePath(name))
    {
        QFile file(document);
        written = file.open(QIODevice::WriteOnly) && file.write("sequenceDiagram\n") > 0;
        QObject::connect(&delegate, &AppDelegate::noticeRequested, &listening,
                         [this](const QString &message, bool error) { notices.append({message, error}); });
        delegate.setCurrentFilePath(document);
    }

    QTemporaryDir dir;
    const QString document;
    bool written = false;
    AppDelegate delegate;
    QList<QPair<QString, bool>> notices;
    QObject listening;
};

} // namespace

class TestQuitRecovery : public QObject
{
    Q_OBJECT
private slots:
    void onlyModifiedFilesGetACopy()
    {
        AppDelegate delegate;
        auto copies = [] { return RecoveryFileManager::recoveryFileMap().size(); };
        const auto before = copies();
        delegate.writeRecoveryCopyOnQuit(); // no current file
        delegate.setCurrentFilePath(QStringLiteral("/docs/clean.msd"));
        delegate.writeRecoveryCopyOnQuit(); // not modified, no text
        QCOMPARE(copies(), before);
        delegate.recordEditorContentChange(QStringLiteral("edited"), QStringLiteral("/docs/other.msd"));
        delegate.writeRecoveryCopyOnQuit(); // edits of another file are not this file's
        QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(QStringLiteral("/docs/clean.msd")));
    }

    // Runs the real quit: the event loop ends and the application announces it.
    void quittingWritesTheLatestTextOnce()
    {
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("diagram.msd"));
        AppDelegate delegate;
        delegate.setCurrentFilePath(document);
        delegate.recordEditorContentChange(QStringLiteral("sequenceDiagram\n  A->>B: first"), document);
        delegate.scheduleDebouncedRecoverySave();
        delegate.recordEditorContentChange(QStringLiteral("sequenceDiagram\n  A->>B: latest ✓"), document);
        delegate.scheduleDebouncedRecoverySave();
        QVERIFY(delegate.hasPendingRecoverySave());
        delegate.installKeyEventMonitor();
        delegate.setupWillTerminateObserver();
        delegate.setupWillTerminateObserver(); // observed once

        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();

        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(document);
        QVERIFY(copy.has_value());
        QFile f(*copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("sequenceDiagram\n  A->>B: latest ✓"));
        QVERIFY(!delegate.hasPendingRecoverySave());
        QVERIFY(!delegate.hasKeyEventMonitor());
    }

    // The data folder is full: the copy that cannot be written is said in the window once, a quit
    // asks before the text is lost (staying is one answer), and the log never says it was kept.
    void aQuitWhoseCopyCannotBeWrittenAsks()
    {
        TinyDisk disk;
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const auto dataHome = disk.asDataHome();
        QVERIFY(RecoveryFileManager::recoveryDirectory());
        disk.fill();

        DelegateWithFile f(QStringLiteral("r.msd"));
        QVERIFY(f.written);
        f.delegate.recordEditorContentChange(QStringLiteral("sequenceDiagram\n  A->>B: typed on a full disk\n"), f.document);
        f.delegate.scheduleDebouncedRecoverySave();
        f.delegate.setupWillTerminateObserver();
        QWidget window;
        window.show();
        new QuitGuard(&f.delegate, &window);

        StdoutCapture log;
        QString firstQuestion;
        QString secondQuestion;
        answerNextQuestion(QuitGuard::cancelText, &firstQuestion);
        QTimer::singleShot(0, &window, [&] {
            QCoreApplication::quit();
            // Staying: the question was answered and the window is still there; a second quit
            // asks again.
            QVERIFY(!firstQuestion.isEmpty());
            QVERIFY(window.isVisible());
            answerNextQuestion(QuitGuard::loseText, &secondQuestion);
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        const QString said = log.text();

        QVERIFY2(firstQuestion.contains(QStringLiteral("“r.msd”: the disk is full")), qPrintable(firstQuestion));
        for (const QString &button : {QuitGuard::saveText, QuitGuard::loseText, QuitGuard::cancelText})
            QVERIFY2(firstQuestion.contains(QLatin1Char('[') + button + QLatin1Char(']')), qPrintable(firstQuestion));
        QCOMPARE(secondQuestion, firstQuestion);
        QVERIFY(!window.isVisible());
        int told = 0;
        for (const auto &[message, error] : f.notices)
            if (error && message.contains(QStringLiteral("“r.msd”")) && message.contains(QStringLiteral("the disk is full")))
                ++told;
        QCOMPARE(told, 1);
        QVERIFY2(!said.contains(QStringLiteral("Recovery copy written on quit")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("No recovery copy could be written on quit for r.msd")), qPrintable(said));
        QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(f.document));
    }

    // A copy counts as written only when its mapping is: with room for the copy but not for the
    // mapping, the next start could not find it, so it is a failed copy, said in the window, and
    // a quit learns that the text is in no copy.
    void aCopyWhoseMappingCannotBeWrittenIsNotKept()
    {
        TinyDisk disk;
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const auto dataHome = disk.asDataHome();
        QVERIFY(RecoveryFileManager::recoveryDirectory());
        disk.fill();
        // One free page: the copy takes it, the mapping finds none.
        QFile filler(disk.path() + QStringLiteral("/filler"));
        QVERIFY(filler.resize(filler.size() - 4096));

        DelegateWithFile f(QStringLiteral("m.msd"));
        QVERIFY(f.written);
        f.delegate.recordEditorContentChange(QStringLiteral("sequenceDiagram\n  A->>B: typed\n"), f.document);
        StdoutCapture log;
        f.delegate.writeRecoveryCopyNow();
        const QString said = log.text();

        QVERIFY2(said.contains(QStringLiteral("Error saving recovery mappings")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Saved recovery version for: ") + f.document), qPrintable(said));
        QCOMPARE(f.notices.size(), 1);
        QVERIFY(f.notices.first().second);
        QVERIFY2(f.notices.first().first.contains(QStringLiteral("“m.msd”"))
                     && f.notices.first().first.contains(QStringLiteral("recovery mappings")),
                 qPrintable(f.notices.first().first));
        const QMap<QString, QString> unkept = f.delegate.writeRecoveryCopyOnQuit();
        QVERIFY(unkept.contains(f.document));
        RecoveryFileManager::deleteRecoveryFile(f.document);
    }

    // Text whose UTF-8 passes the size a copy is read back at: no copy is written that the next
    // start would refuse. The window says at once that the text can be neither saved nor kept, a
    // quit asks, and a copy of that size left by an earlier run is no kept text at the next start.
    void textTooLargeForACopyIsSaidAndTheQuitAsks_data()
    {
        QTest::addColumn<bool>("untitled");
        QTest::newRow("a file's text") << false;
        QTest::newRow("the untitled document's text") << true;
    }
    void textTooLargeForACopyIsSaidAndTheQuitAsks()
    {
        QFETCH(bool, untitled);
        DelegateWithFile f(QStringLiteral("big.mmd"));
        QVERIFY(f.written);
        // One byte past the limit, with a character that UTF-8 writes in two bytes.
        QString text = QStringLiteral("sequenceDiagram\n%% ");
        text += QString(qsizetype(DocumentFileReader::maximumBytes) - text.size() - 1, QLatin1Char('x'));
        text += QStringLiteral("é");
        QCOMPARE(text.toUtf8().size(), DocumentFileReader::maximumBytes + 1);
        if (untitled) {
            f.delegate.setCurrentFilePath(std::nullopt);
            f.delegate.currentFileKeeper()->recordUntitledEdit(text);
            QCOMPARE(f.delegate.untitledText(), std::optional<QString>(text));
        } else {
            f.delegate.recordEditorContentChange(text, f.document);
        }
        f.delegate.writeRecoveryCopyNow();
        int told = 0;
        for (const auto &[message, error] : f.notices)
            if (error && message.contains(QStringLiteral("can be neither saved nor kept"))
                && message.contains(QStringLiteral("20,000,001 bytes")))
                ++told;
        QCOMPARE(told, 1);

        QWidget window;
        window.show();
        f.delegate.setupWillTerminateObserver();
        new QuitGuard(&f.delegate, &window);
        QString question;
        answerNextQuestion(QuitGuard::loseText, &question);
        QTimer::singleShot(0, &window, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        QVERIFY2(question.contains(QStringLiteral("too large for a recovery copy")), qPrintable(question));
        if (untitled) {
            QVERIFY(!RecoveryFileManager::readUntitledCopy());
            QVERIFY(!QFileInfo::exists(*RecoveryFileManager::untitledCopyPath()));
        } else {
            QVERIFY(!RecoveryFileManager::hasRecoveryCopy(f.document));
            QVERIFY(!QFileInfo::exists(*RecoveryFileManager::recoveryFileName(f.document)));
        }
    }

    void aCopyTooLargeToReadBackIsNoKeptText()
    {
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("big.mmd"));
        TestFiles::writeBytes(document, "sequenceDiagram\n");
        QVERIFY(RecoveryFileManager::saveRecoveryVersion(document, QStringLiteral("sequenceDiagram\n  A->>B: typed\n")));
        QVERIFY(RecoveryFileManager::hasRecoveryCopy(document));
        // As an earlier version wrote it: one byte more than a copy is read back at.
        TestFiles::writeBytes(*RecoveryFileManager::recoveryFileName(document),
                              QByteArray(DocumentFileReader::maximumBytes + 1, 'x'));
        QVERIFY(!RecoveryFileManager::hasRecoveryCopy(document));
        QVERIFY(!RecoveryFileManager::processRecoveryFilesOnLaunch({}).contains(document));
        AppDelegate delegate;
        delegate.setCurrentFilePath(document);
        QVERIFY(!delegate.currentFileKeeper()->hasUnsavedText(document));
        RecoveryFileManager::deleteRecoveryFile(document);
    }
};

QTEST_MAIN(TestQuitRecovery)
#include "tst_quitrecovery.moc"
