// Share… on a file row, as a new user meets it: two local files of one name in two folders. The
// share dialog only ever shows the copy of the file it was opened for; the file whose name is
// held by the other says so and offers nothing to share. Sync passes and saves follow the same
// rule after a restart. Against a fake account server on 127.0.0.1.

#include "cloud/CloudSyncManager.h"
#include "cloud/FileSharingDialog.h"
#include "cloud/ShareSheet.h"
#include "fakes/FakeFileStore.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestShareSheet : public QObject
{
    Q_OBJECT
private:
    FakeHttpServer *server = nullptr;
    FakeFileStore *store = nullptr;
    CloudSyncManager *sync = nullptr;
    FileSharingManager *client = nullptr;
    QTemporaryDir dir;
    QWidget window;
    QStringList tree;
    QStringList lines;

    QString write(const QString &relative, const QByteArray &text)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
    // A new sync manager, as after a restart (the preferences keep what the last one stored).
    void restart()
    {
        delete sync;
        sync = new CloudSyncManager(server->baseUrl(), [](TokenReply reply) { reply(QStringLiteral("tok"), QString()); },
                                    [] { return true; }, [this] { return tree; });
        sync->writeLine = [this](const QString &line) { lines << line; };
        CloudSyncManager::setShared(sync);
    }
    QList<FileSharingDialog *> shareDialogs() const { return window.findChildren<FileSharingDialog *>(); }
    int shareRequests() const
    {
        int count = 0;
        for (const auto &request : server->received())
            count += request.path.endsWith(QLatin1String("/share")) ? 1 : 0;
        return count;
    }
    // Opens Share… for the file of the other folder and checks that it neither shows nor
    // offers anything of the first file's copy.
    void checkRefused(const QString &path, const QString &holder)
    {
        const int dialogsBefore = shareDialogs().size();
        const int sharesBefore = shareRequests();
        QPointer<QDialog> panel = ShareSheet::open(path, &window, client);
        QVERIFY(panel);
        QVERIFY(!qobject_cast<FileSharingDialog *>(panel));
        const QString message = panel->findChild<QLabel *>(QStringLiteral("message"))->text();
        QVERIFY2(message.startsWith(QStringLiteral("Another file named dup.msd is already shared from ")
                                    + QDir::toNativeSeparators(QFileInfo(holder).absolutePath())),
                 qPrintable(message));
        QVERIFY(!panel->findChild<QPushButton *>(QStringLiteral("syncNow")));
        const QList<QAbstractButton *> buttons = panel->findChild<QDialogButtonBox *>()->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(panel->findChild<QDialogButtonBox *>()->standardButton(buttons.first()), QDialogButtonBox::Close);
        QTest::qWait(100);
        QCOMPARE(shareDialogs().size(), dialogsBefore);
        QCOMPARE(shareRequests(), sharesBefore);
        delete panel;
    }

private slots:
    void init()
    {
        Preferences::standard().clear();
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        server = new FakeHttpServer;
        QVERIFY(server->start());
        store = new FakeFileStore(server);
        client = new FileSharingManager(server->baseUrl(), [](TokenReply reply) { reply(QStringLiteral("tok"), {}); });
        restart();
    }
    void cleanup()
    {
        qDeleteAll(window.findChildren<QDialog *>(Qt::FindDirectChildrenOnly));
        CloudSyncManager::setShared(nullptr);
        delete sync;
        sync = nullptr;
        delete client;
        delete server;
    }

    void theOtherFileOfTheSameNameNeverReachesTheFirstOnesCopy()
    {
        const QString x = write("x/dup.msd", "private text of x");
        const QString y = write("y/dup.msd", "text of y");
        tree = {x, y};

        // Share… on x: not synced yet; Sync Now uploads x and opens x's share dialog.
        QPointer<QDialog> panel = ShareSheet::open(x, &window, client);
        QVERIFY(!qobject_cast<FileSharingDialog *>(panel));
        panel->findChild<QPushButton *>(QStringLiteral("syncNow"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shareDialogs().size(), 1, 30000);
        FileSharingDialog *xDialog = shareDialogs().first();
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("private text of x"));
        QCOMPARE(xDialog->fileId, store->files.first().id);
        QTRY_VERIFY(xDialog->shareInfo);
        xDialog->createLink();
        QTRY_VERIFY(store->links.contains(xDialog->fileId));
        delete xDialog;

        // Share… on y: told that x holds the name, nothing of x's copy shown.
        checkRefused(y, x);
        QCOMPARE(sync->otherHolderOf(y), x);
        QVERIFY(!sync->fileIdFor(y));
        QCOMPARE(sync->fileIdFor(x), store->files.first().id);

        // After a restart: the same, and neither a pass nor a save uploads y over x's copy.
        restart();
        checkRefused(y, x);
        sync->startSync();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 30000);
        sync->uploadAfterSave(y);
        const auto forced = std::make_shared<bool>(false); // the sync may end after this wait
        sync->forceSyncFile(y, [forced] { *forced = true; });
        QTRY_VERIFY_WITH_TIMEOUT(*forced, 30000);
        QTest::qWait(200);
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("private text of x"));
        QVERIFY(lines.last().startsWith("Force sync failed: Not uploading " + y));
        // x itself still shares its own copy.
        QCOMPARE(qobject_cast<FileSharingDialog *>(ShareSheet::open(x, &window, client))->fileId, store->files.first().id);
    }

    // "Sync Now" that fails names the reason, whole, in the panel; a file with unsaved edits is
    // said to go as last saved.
    void syncNowSaysWhyItFailed()
    {
        const QString path = write("Flow.msd", "saved text");
        tree = {path};
        sync->requestTimeoutMs = 500;
        server->setFault("GET", "/api/files", FakeHttpServer::Fault::hang);
        QPointer<QDialog> panel = ShareSheet::open(path, &window, client, true);
        QVERIFY(QTest::qWaitForWindowExposed(panel, 30000));
        QLabel *note = panel->findChild<QLabel *>(QStringLiteral("unsavedEdits"));
        QVERIFY(note && note->isVisible());
        QVERIFY(note->text().contains(QStringLiteral("“Flow.msd” has edits that are not saved")));
        panel->findChild<QPushButton *>(QStringLiteral("syncNow"))->click();
        QLabel *status = panel->findChild<QLabel *>(QStringLiteral("status"));
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("The file could not be synced")), 30000);
        QCOMPARE(status->text(), QStringLiteral("The file could not be synced: The server did not answer in time."));
        QVERIFY(panel->findChild<QPushButton *>(QStringLiteral("syncNow"))->isEnabled());
        // The panel has grown to show every text whole, none under another or under the
        // buttons.
        const auto * const buttons = panel->findChild<QDialogButtonBox *>();
        for (QLabel *label : {note, status}) {
            QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
            QVERIFY(panel->rect().contains(label->geometry()));
            QVERIFY(!label->geometry().intersects(buttons->geometry()));
        }
        QVERIFY(!note->geometry().intersects(status->geometry()));
        server->clearFaults();

        // A create whose connection the server closed without answering (and which did not
        // arrive) is named so, in the panel and in the log.
        server->setFault("POST", "/api/files", FakeHttpServer::Fault::drop);
        panel->findChild<QPushButton *>(QStringLiteral("syncNow"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->findChild<QPushButton *>(QStringLiteral("syncNow"))->isEnabled(), 10000);
        QCOMPARE(status->text(), QStringLiteral("The file could not be synced: The server closed the connection "
                                                "without answering."));
        QCOMPARE(lines.last(), QStringLiteral("Force sync failed: The server closed the connection without answering."));
        QVERIFY(store->files.isEmpty());
        server->clearFaults();

        // Without unsaved edits nothing is said about them.
        delete panel;
        panel = ShareSheet::open(path, &window, client);
        QVERIFY(!panel->findChild<QLabel *>(QStringLiteral("unsavedEdits")));
        delete panel;
    }

    // The file that holds the name is no longer UTF-8 text: Share… on the other file of that
    // name is not refused in its name; its Sync Now sends it, and the dialog then shows the
    // copy that holds its text.
    void aHolderThatCannotBeSentLeavesTheNameToTheOtherFile()
    {
        const QString x = write("x/dup.msd", "private text of x");
        const QString y = write("y/dup.msd", "text of y");
        tree = {x, y};
        sync->startSync();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 30000);
        checkRefused(y, x);

        write("x/dup.msd", "caf\xe9");
        QPointer<QDialog> panel = ShareSheet::open(y, &window, client);
        QVERIFY(!qobject_cast<FileSharingDialog *>(panel));
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("“dup.msd” is not on the server yet. Sync it now to share it."));
        panel->findChild<QPushButton *>(QStringLiteral("syncNow"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shareDialogs().size(), 1, 30000);
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("text of y"));
        QCOMPARE(shareDialogs().first()->fileId, store->files.first().id);
    }

    // A copy the server already lists from before holders were kept belongs to the one local
    // file of that name; with two local files of that name, neither is shown that copy.
    void copiesFromBeforeAreClaimedOnlyWhenTheNameIsUnique()
    {
        const QString id = store->addFile(QStringLiteral("dup"), QStringLiteral("older text"));
        const QString x = write("x/dup.msd", "private text of x");
        const QString y = write("y/dup.msd", "text of y");
        tree = {x, y};
        sync->startSync();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 30000);
        QVERIFY(!sync->fileIdFor(x));
        QVERIFY(!sync->fileIdFor(y));
        QVERIFY(!sync->nameHolder(QStringLiteral("dup")));

        tree = {x};
        sync->startSync();
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 30000);
        QCOMPARE(sync->fileIdFor(x), id);
        checkRefused(y, x);
    }
};

QTEST_MAIN(TestShareSheet)
#include "tst_sharesheet.moc"
