// Quitting with unsaved edits: the latest editor text, kept natively with every edit, is
// written as the recovery copy while the application quits.
#include "app/AppDelegate.h"
#include "documents/RecoveryFileManager.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
};

QTEST_MAIN(TestQuitRecovery)
#include "tst_quitrecovery.moc"
