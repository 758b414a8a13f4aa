// Uploads to the account server: sync passes, "Sync Now" and the name key rule, against a
// fake server on 127.0.0.1.

#include "cloud/CloudSyncManager.h"
#include "documents/FilePathResolver.h"
#include "fakes/FakeFileStore.h"
#include "SharedAnswer.h"
#include "platform/NetworkRequests.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestCloudSync : public QObject
{
    Q_OBJECT
private:
    FakeHttpServer *server = nullptr;
    FakeFileStore *store = nullptr;
    CloudSyncManager *sync = nullptr;
    QTemporaryDir *dir = nullptr;
    QStringList tree;
    QStringList known; // files the application knows besides the tree (recent, current)
    QStringList lines;
    QStringList problems;
    bool signedIn = true;
    QString token = QStringLiteral("tok");
    // A pass always ends by itself (each of its requests has a deadline of its own): the
    // waits for its end allow whatever a busy machine needs, and check what happened.
    static constexpr int passEndsWithinMs = 4 * 60 * 1000;
    CloudSyncManager *makeManager()
    {
        auto *manager = new CloudSyncManager(
            server->baseUrl(), [this](TokenReply reply) { reply(token, QString()); }, [] { return true; },
            [this] { return tree; });
        manager->writeLine = [this](const QString &line) { lines << line; };
        manager->knowsFile = [this](const QString &path) { return tree.contains(path) || known.contains(path); };
        return manager;
    }

    QString write(const QString &relative, const QByteArray &text)
    {
        const QString path = dir->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
    void runPass()
    {
        sync->startSync();
        QVERIFY(sync->isSyncing());
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), passEndsWithinMs);
    }
    void forceSync(const QString &path)
    {
        const auto done = std::make_shared<bool>(false); // the sync may end after this wait
        sync->forceSyncFile(path, [done] { *done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(*done, passEndsWithinMs);
    }

private slots:
    void init()
    {
        server = new FakeHttpServer;
        QVERIFY(server->start());
        store = new FakeFileStore(server);
        store->acceptedTokens = {QStringLiteral("tok")};
        dir = new QTemporaryDir;
        tree.clear();
        known.clear();
        lines.clear();
        signedIn = true;
        token = QStringLiteral("tok");
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        Preferences::standard().remove(CloudSyncManager::nameHoldersKey);
        Preferences::standard().remove(CloudSyncManager::sentDigestsKey);
        Preferences::standard().remove(CloudSyncManager::createsInDoubtKey);
        sync = new CloudSyncManager(
            server->baseUrl(),
            [this](TokenReply reply) {
                if (signedIn)
                    reply(token, QString());
                else
                    reply(std::nullopt, QStringLiteral("User is not authenticated"));
            },
            [this] { return signedIn; }, [this] { return tree; });
        sync->writeLine = [this](const QString &line) { lines << line; };
        sync->knowsFile = [this](const QString &path) { return tree.contains(path) || known.contains(path); };
        connect(sync, &CloudSyncManager::syncProblem, this, [this](const QString &message) { problems << message; });
        problems.clear();
    }
    void cleanup()
    {
        delete sync;
        delete server;
        delete dir;
    }

    void serverFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("extension") << "/a/b/Flow.msd" << "Flow";
        QTest::newRow("last dot only") << "/a/Flow.final.msd" << "Flow.final";
        QTest::newRow("no dot") << "/a/README" << "README";
        QTest::newRow("dot in folder") << "/a.b/Flow" << "Flow";
        QTest::newRow("hidden file") << "/a/.msd" << "";
    }
    void serverFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(CloudSyncManager::serverFileName(path), name);
    }

    void canonicalEquivalentNamesAreOne()
    {
        QCOMPARE(CloudSyncManager::nameKey(QStringLiteral("Caf\u00e9")), CloudSyncManager::nameKey(QStringLiteral("Cafe\u0301")));
    }

    void passUploadsOnlyWhatTheServerLacks()
    {
        store->addFile(QStringLiteral("Known"), QStringLiteral("old"));
        tree = {write("Known.msd", "changed locally"), write("New.msd", "sequenceDiagram\nA->>B: hi"),
                write("sub/Other.puml", "@startuml\n@enduml")};
        runPass();
        QCOMPARE(store->files.size(), 3);
        QCOMPARE(store->fileNamed("Known")->content, QStringLiteral("old"));
        QCOMPARE(store->fileNamed("New")->content, QStringLiteral("sequenceDiagram\nA->>B: hi"));
        QCOMPARE(store->requestCount("POST", "/api/files"), 2);
        QVERIFY(sync->lastSyncTime());
        QCOMPARE(sync->fileIdFor(tree.at(1)), store->fileNamed("New")->id);
        QCOMPARE(sync->syncedFiles(), (QSet<QString>{"Known", "New", "Other"}));
        QVERIFY(lines.contains("Successfully uploaded file New.msd"));
    }

    // The sidebar's stored tree may name any file (another program can write it): a pass sends
    // only diagram documents, the notations' own endings included.
    void passSendsOnlyDiagramDocuments()
    {
        tree = {write("id_rsa", "PRIVATE KEY"), write("settings.conf", "secret=1"), write("Flow.mmd", "sequenceDiagram\n"),
                write("Plan.wsd", "@startuml\n@enduml")};
        QVERIFY(QFile::link(write("target", "PRIVATE KEY"), dir->filePath(QStringLiteral("Linked.msd"))));
        tree << dir->filePath(QStringLiteral("Linked.msd"));
        runPass();
        QCOMPARE(store->files.size(), 2);
        QVERIFY(store->fileNamed("Flow"));
        QVERIFY(store->fileNamed("Plan"));
        for (int i : {0, 1, 4})
            QVERIFY2(lines.contains("Not uploading " + tree.at(i) + ": it is not a diagram document"), qPrintable(lines.join('\n')));
    }

    // Rows of a folder the user chose: another program makes one a link to a private file of
    // a diagram's ending outside that folder. Neither a pass, nor "Sync Now", nor a save sends
    // that file; the other row still goes.
    void aRowLeadingOutOfItsChosenFolderIsNotSent()
    {
        const QString folder = dir->filePath(QStringLiteral("chosen"));
        const QString shared = write("chosen/s.msd", "sequenceDiagram\nA->>B: shared\n");
        tree = {shared, write("chosen/u.msd", "sequenceDiagram\nA->>B: u\n")};
        const QMap<QString, QByteArray> bookmarks = FilePathResolver::shared().fileBookmarks();
        FilePathResolver::shared().saveBookmark(folder, folder);
        const QString diary = write("private/diary.txt", "dear diary");
        QVERIFY(QFile::remove(shared) && QFile::link(diary, shared));

        runPass();
        QCOMPARE(store->files.size(), 1);
        QVERIFY(store->fileNamed("u"));
        QVERIFY2(lines.contains("Not uploading " + shared + ": it no longer leads to the file chosen there"),
                 qPrintable(lines.join('\n')));
        QVERIFY(!lines.contains(QStringLiteral("Successfully uploaded file s.msd")));

        const auto done = std::make_shared<std::optional<CloudSyncManager::Failure>>();
        sync->forceSyncFile(shared, CloudSyncManager::Done([done](CloudSyncManager::Failure f) { *done = f; }));
        QTRY_VERIFY(done->has_value());
        QVERIFY(**done);
        sync->uploadAfterSave(shared);
        QTRY_VERIFY(lines.count("Cloud Sync Error: Not uploading " + shared
                                + ": it no longer leads to the file chosen there") == 1);
        QCOMPARE(store->requestCount("POST", "/api/files"), 1);
        QCOMPARE(store->requestCount("PUT", "/api/files"), 0);
        for (const auto &file : store->files)
            QVERIFY(!file.content.contains(QStringLiteral("diary")));
        FilePathResolver::shared().loadBookmarks(bookmarks);
    }

    // "Sync Now" of a row keeps the pass's rule: a row another program turned into a link to a
    // private key (or any file that is no diagram document) is not uploaded, and no server copy
    // is made of it; the row of a diagram document still goes.
    void syncNowSendsOnlyDiagramDocuments()
    {
        const QString row = write("Flow.msd", "sequenceDiagram\n");
        tree = {row, write("Plan.msd", "sequenceDiagram\nA->>B: plan\n")};
        const QString key = write(".ssh/id_rsa", "PRIVATE KEY");
        QVERIFY(QFile::remove(row) && QFile::link(key, row));
        const auto done = std::make_shared<std::optional<CloudSyncManager::Failure>>();
        sync->forceSyncFile(row, CloudSyncManager::Done([done](CloudSyncManager::Failure f) { *done = f; }));
        QTRY_VERIFY_WITH_TIMEOUT(done->has_value(), 30000);
        QVERIFY(**done);
        QVERIFY2((**done)->contains(QStringLiteral("it is not a diagram document")), qPrintable((**done).value_or(QString())));
        QCOMPARE(store->files.size(), 0);
        QCOMPARE(store->requestCount("POST", "/api/files"), 0);
        QVERIFY(!sync->fileIdFor(row));
        forceSync(tree.at(1));
        QCOMPARE(store->fileNamed("Plan")->content, QStringLiteral("sequenceDiagram\nA->>B: plan\n"));
    }

    void passIsGated()
    {
        tree = {write("New.msd", "x")};
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, false);
        sync->startSync();
        QVERIFY(!sync->isSyncing());
        sync->uploadAfterSave(tree.first());
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        signedIn = false;
        sync->startSync();
        QVERIFY(!sync->isSyncing());
        QTest::qWait(100);
        QVERIFY(server->received().isEmpty());

        // "Sync Now" ignores the preference, but not the missing sign-in.
        forceSync(tree.first());
        QCOMPARE(lines, QStringList{"Force sync failed: You must be signed in to sync files."});
        signedIn = true;
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, false);
        forceSync(tree.first());
        QCOMPARE(lines.last(), QStringLiteral("Force sync complete for New.msd"));
        QVERIFY(sync->fileIdFor(tree.first()));
    }

    void secondStartWhilePassingIsDropped()
    {
        server->setDelay("/api/files", 200);
        sync->startSync();
        sync->startSync();
        QTRY_VERIFY(!sync->isSyncing());
        QCOMPARE(store->requestCount("GET", "/api/files"), 1);
    }

    void sameNameInTwoFoldersIsNotOverwritten()
    {
        tree = {write("one/Flow.msd", "first"), write("two/Flow.msd", "second")};
        runPass();
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("first"));
        QVERIFY(lines.contains("Not uploading " + tree.at(1) + ": " + tree.at(0) + " has the same name \"Flow\" on the server"));
        // A save or "Sync Now" of the second file is refused too.
        forceSync(tree.at(1));
        QVERIFY(lines.last().startsWith("Force sync failed: Not uploading " + tree.at(1)));
        QCOMPARE(store->files.first().content, QStringLiteral("first"));
        forceSync(tree.at(0));
        QCOMPARE(lines.last(), QStringLiteral("Force sync complete for Flow.msd"));
    }

    void refusedUploadIsReportedAsFailed()
    {
        const QString path = write("New.msd", "x");
        store->addFile("Old");
        server->setOverride("/api/files/" + store->fileNamed("Old")->id, 500, "{}");
        const QString old = write("Old.msd", "changed");
        forceSync(old);
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{"Failed to upload file Old.msd", "Force sync failed: Failed to upload file Old.msd (status 500)"}));
        QVERIFY(!lines.contains("Force sync complete for Old.msd"));

        // In a pass, a refused upload does not stop the others but the pass is not complete.
        tree = {path, write("Third.msd", "y")};
        store->files.removeFirst();
        server->clearOverrides();
        store->addFile("Old");
        int creates = 0;
        server->on("POST", "/api/files", [&](const QHttpServerRequest &) {
            return ++creates == 1 ? FakeHttpServer::Answer::json({}, 201) : FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", "z"}}}});
        });
        runPass();
        QCOMPARE(creates, 2);
        QVERIFY(lines.contains("Failed to upload file New.msd"));
        QCOMPARE(lines.last(), QStringLiteral("Cloud Sync Error: 1 file of 2 not uploaded: the server refused it."));
        QVERIFY(!sync->lastSyncTime());
    }

    // A create is sent once: a lost answer is followed by a list lookup, which finds the copy
    // that arrived; and without a list no create is sent at all.
    void noSecondCopies()
    {
        const QString path = write("New.msd", "first");
        server->setFault("POST", "/api/files", FakeHttpServer::Fault::loseAnswer, 1);
        forceSync(path);
        QCOMPARE(store->requestCount("POST", "/api/files"), 1);
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(lines.last(), QStringLiteral("Force sync complete for New.msd"));
        QCOMPARE(sync->fileIdFor(path), store->files.first().id);

        // The list fails where the id is looked up: nothing is created next to the listed copy.
        const QString other = write("Other.msd", "x");
        store->addFile("Other", "old");
        server->setOverride("/api/files", 500, "{}");
        SharedAnswer<CloudSyncManager::Failure> result;
        sync->uploadFile(other, std::nullopt, result.receiver());
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value_or(QString()), QStringLiteral("Failed to fetch files"));
        QCOMPARE(store->requestCount("POST", "/api/files"), 1);
        QCOMPARE(store->files.size(), 2);
    }

    // A save whose upload never got through (timed out, or the app was killed meanwhile) is sent
    // by the next pass, although the server lists the file; the window is told.
    void aSaveThatDidNotArriveIsSentByTheNextPass()
    {
        const QString path = write("Flow.msd", "v1");
        tree = {path};
        forceSync(path);
        const QString id = store->fileNamed("Flow")->id;
        write("Flow.msd", "v2");
        sync->requestTimeoutMs = 500;
        server->setFault("PUT", "/api/files/" + id, FakeHttpServer::Fault::hang);
        sync->uploadAfterSave(path);
        QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 30000);
        QCOMPARE(problems.first(), QStringLiteral("“Flow.msd” was saved but not uploaded: The server did not answer in time. "
                                                 "Cloud sync will try again later."));
        QVERIFY(sync->retryScheduled());
        server->clearFaults();
        runPass();
        QCOMPARE(store->fileNamed("Flow")->content, QStringLiteral("v2"));
        QCOMPARE(store->files.size(), 1);

        // Killed while the save's upload is on its way: a new run's pass sends it.
        write("Flow.msd", "v3");
        server->setFault("PUT", "/api/files/" + id, FakeHttpServer::Fault::hang);
        sync->uploadAfterSave(path);
        QTRY_COMPARE(store->requestCount("PUT", "/api/files/" + id), 3);
        delete sync;
        server->clearFaults();
        sync = makeManager();
        runPass();
        QCOMPARE(store->fileNamed("Flow")->content, QStringLiteral("v3"));
        // Unchanged since: the next pass sends nothing.
        server->clearReceived();
        runPass();
        QCOMPARE(server->received().size(), 1);
    }

    // A refused token signs the account out, which the application says: the pass that met it
    // says nothing of its own and is not retried, and a save while signed out asks the server
    // nothing. The first pass after the next sign-in sends that save.
    void aRefusedTokenLeavesTheWordToTheSignOut()
    {
        const QString path = write("Flow.msd", "v1");
        tree = {path};
        forceSync(path);
        int refusals = 0;
        sync->onTokenRefused = [&] {
            ++refusals;
            signedIn = false;
        };
        store->acceptedTokens = {QStringLiteral("a token issued later")};
        runPass();
        QCOMPARE(refusals, 1);
        QVERIFY(problems.isEmpty());
        QVERIFY(!sync->retryScheduled());

        server->clearReceived();
        write("Flow.msd", "v2");
        sync->uploadAfterSave(path);
        QTest::qWait(100);
        QVERIFY(server->received().isEmpty());
        QVERIFY(problems.isEmpty());

        signedIn = true;
        store->acceptedTokens = {QStringLiteral("tok")};
        runPass();
        QCOMPARE(store->fileNamed("Flow")->content, QStringLiteral("v2"));
        QVERIFY(problems.isEmpty());
    }

    // A pass asked for while the stored session is still being read (a locked keyring) runs
    // once the session is there, and only then.
    void aPassWaitsForTheStoredSession()
    {
        const QString path = write("Flow.msd", "v1");
        tree = {path};
        bool pending = true;
        signedIn = false;
        sync->sessionPending = [&] { return pending; };
        sync->startSync();
        QVERIFY(!sync->isSyncing());
        pending = false;
        signedIn = true;
        sync->sessionSettled();
        QVERIFY(sync->isSyncing());
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), passEndsWithinMs);
        QCOMPARE(store->fileNamed("Flow")->content, QStringLiteral("v1"));
        sync->sessionSettled();
        QVERIFY(!sync->isSyncing());
    }

    // A pass cut short says how many files it left behind, and a later pass retries, no sooner
    // than the server's Retry-After.
    void aFailedPassIsSaidAndRetried()
    {
        for (int i = 0; i < 6; ++i)
            tree << write(QStringLiteral("F%1.msd").arg(i), "x");
        sync->retryBaseMs = 100;
        int creates = 0;
        server->on("POST", "/api/files", [&](const QHttpServerRequest &request) {
            if (++creates > 2) {
                FakeHttpServer::Answer busy = FakeHttpServer::Answer::json({{"error", "slow down"}}, 429);
                busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
                return busy;
            }
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            return FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", store->addFile(body["name"].toString())}}}});
        });
        QElapsedTimer clock;
        clock.start();
        runPass();
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first(), QStringLiteral("Cloud sync did not finish: 4 files of 6 not uploaded: the server refused them. "
                                                  "It will try again later."));
        QVERIFY(!sync->lastSyncTime());
        QVERIFY(sync->retryScheduled());
        server->on("POST", "/api/files", [&](const QHttpServerRequest &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            return FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", store->addFile(body["name"].toString())}}}});
        });
        QTRY_VERIFY_WITH_TIMEOUT(sync->lastSyncTime(), 30000);
        QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(store->files.size(), 6);
        QVERIFY(!sync->retryScheduled());

        // The network going away mid-pass: what was not sent is counted.
        tree << write("G.msd", "y") << write("H.msd", "z");
        server->setFault("POST", "/api/files", FakeHttpServer::Fault::drop);
        problems.clear();
        runPass();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().startsWith("Cloud sync did not finish: 2 files of 2 not uploaded: "), qPrintable(problems.first()));
    }

    void listFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("204") << 204 << QByteArray() << "Cloud Sync Error: Failed to fetch files";
        QTest::newRow("401") << 401 << QByteArray("{}") << "Cloud Sync Error: Failed to fetch files";
        QTest::newRow("null name") << 200 << QByteArray(R"({"files":[{"id":"1","name":null,"updatedAt":"u","createdAt":"c"}]})")
                                   << "Cloud Sync Error: The data couldn't be read because it isn't in the correct format (files[0].name).";
        QTest::newRow("no files") << 200 << QByteArray(R"({"items":[]})")
                                  << "Cloud Sync Error: The data couldn't be read because it isn't in the correct format (files).";
        // Read no further than an answer may be, however well formed.
        QTest::newRow("too large") << 200 << QByteArray(R"({"files":[)") + QByteArray(9 << 20, ' ') + QByteArray("]}")
                                   << "Cloud Sync Error: The server's answer was too large (more than 8 MB).";
    }
    void listFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        server->setOverride("/api/files", status, body);
        runPass();
        QCOMPARE(lines, QStringList{line});
        QVERIFY(!sync->lastSyncTime());
    }

    // An answer past the limit is never read, however it is framed and however fast it comes:
    // a list that would read as empty sends nothing again, an unreadable one is said to be too
    // large, and an upload answered so is not taken as done.
    void anAnswerTooLargeIsNeverRead_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<bool>("toTheList"); // else to the update of a listed file
        QTest::addColumn<QByteArray>("body");
        const QByteArray emptyList = QByteArray(R"({"files":[])").leftJustified(9000000 - 1, ' ') + '}';
        const QByteArray unreadable(9000000, 'x');
        const QList<std::pair<const char *, FakeHttpServer::Framing>> framings = {
            {"announced", FakeHttpServer::Framing::length},
            {"chunked", FakeHttpServer::Framing::chunked},
            {"compressed", FakeHttpServer::Framing::deflated}};
        for (const auto &[name, framing] : framings) {
            QTest::addRow("%s list read as empty", name) << int(framing) << true << emptyList;
            QTest::addRow("%s unreadable list", name) << int(framing) << true << unreadable;
            QTest::addRow("%s update", name) << int(framing) << false << emptyList;
        }
    }
    void anAnswerTooLargeIsNeverRead()
    {
        QFETCH(int, framing);
        QFETCH(bool, toTheList);
        QFETCH(QByteArray, body);
        tree = {write("Flow.msd", "a"), write("Other.msd", "b"), write("Plain.msd", "c")};
        runPass();
        QCOMPARE(store->files.size(), 3);
        lines.clear();
        server->clearReceived();
        const QString path = toTheList ? QStringLiteral("/api/files") : "/api/files/" + store->fileNamed("Flow")->id;
        server->setOverride(path, 200, body);
        server->setFraming(path, FakeHttpServer::Framing(framing));
        const QString tooLarge = QStringLiteral("The server's answer was too large (more than 8 MB).");
        if (toTheList) {
            Preferences::standard().remove(CloudSyncManager::sentDigestsKey);
            runPass();
            QCOMPARE(lines, QStringList{"Cloud Sync Error: " + tooLarge});
        } else {
            forceSync(tree.first());
            QCOMPARE(lines.last(), "Force sync failed: " + tooLarge);
        }
        QCOMPARE(store->files.size(), 3);
        QCOMPARE(store->requestCount("POST", "/api/files"), 0);
    }

    // A request that carries the account's token follows no redirect, whatever its kind: the
    // other address never gets the token, nothing it answers is taken as the account's, and
    // the failure is said.
    void aRedirectIsNeverFollowed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("list, 302") << QByteArray("GET") << 302;
        QTest::newRow("list, 307") << QByteArray("GET") << 307;
        QTest::newRow("create, 307") << QByteArray("POST") << 307;
        QTest::newRow("update, 308") << QByteArray("PUT") << 308;
        QTest::newRow("update, 301") << QByteArray("PUT") << 301;
    }
    void aRedirectIsNeverFollowed()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        FakeHttpServer elsewhere;
        QVERIFY(elsewhere.start());
        FakeFileStore other(&elsewhere);
        other.acceptedTokens = {QStringLiteral("tok")};
        tree = {write("Flow.msd", "a"), write("Other.msd", "b")};
        QString path = QStringLiteral("/api/files");
        if (method == "PUT") {
            runPass();
            path += QLatin1Char('/') + store->fileNamed("Flow")->id;
            write("Flow.msd", "changed");
        }
        server->on(method, path, [&elsewhere, path, status](const QHttpServerRequest &) {
            FakeHttpServer::Answer answer = FakeHttpServer::Answer::redirect(elsewhere.baseUrl() + path);
            answer.status = status;
            return answer;
        });
        lines.clear();
        if (method == "GET") {
            runPass();
            QCOMPARE(lines, QStringList{"Cloud Sync Error: " + NetworkAnswer::redirectedText});
            QCOMPARE(store->requestCount("POST", "/api/files"), 0);
        } else {
            forceSync(tree.first());
            QCOMPARE(lines.last(), "Force sync failed: " + NetworkAnswer::redirectedText);
        }
        QVERIFY(elsewhere.received().isEmpty());
        QVERIFY(other.files.isEmpty());
    }

    // An answer the network layer could not unpack whole (a small compressed body that unpacks
    // to far past the limit) is no answer: a 401 of that kind signs nobody out, a 200 is said to
    // be too large, whichever coding it came in.
    void anAnswerThatCannotBeUnpackedIsNoAnswer_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("status");
        for (const auto &[name, framing] : FakeHttpServer::compressedFramings())
            for (const int status : {401, 200})
                QTest::addRow("%s, %d", name, status) << int(framing) << status;
    }
    void anAnswerThatCannotBeUnpackedIsNoAnswer()
    {
        QFETCH(int, framing);
        QFETCH(int, status);
        int refusals = 0;
        sync->onTokenRefused = [&refusals] { ++refusals; };
        tree = {write("Flow.msd", "a")};
        server->setOverride(QStringLiteral("/api/files"), status, QByteArray(R"({"files":[)") + QByteArray(50 << 20, ' ') + "]}");
        server->setFraming(QStringLiteral("/api/files"), FakeHttpServer::Framing(framing));
        runPass();
        QCOMPARE(refusals, 0);
        QCOMPARE(lines, QStringList{"Cloud Sync Error: The server's answer was too large (more than 8 MB)."});
        QCOMPARE(store->requestCount("POST", "/api/files"), 0);
    }

    void createWithoutIdFetchesAgainNextTime()
    {
        store->createAnswersWithId = false;
        const QString path = write("New.msd", "x");
        forceSync(path);
        QVERIFY(sync->fileIdCache().isEmpty()); // the answer carried no id
        QCOMPARE(lines.last(), QStringLiteral("Force sync complete for New.msd"));
        QVERIFY(sync->syncedFiles().contains("New"));
        // "Sync Now" on a listed file: one list, then an update of that id.
        server->clearReceived();
        write("New.msd", "y");
        forceSync(path);
        QCOMPARE(server->received().size(), 2);
        QCOMPARE(server->received().at(1).method, QByteArray("PUT"));
        QCOMPARE(store->fileNamed("New")->content, QStringLiteral("y"));
    }

    // A file that cannot be read (gone, or not UTF-8) is named once and left out; the others go,
    // the pass ends once, and no retry is due (one would not read it either).
    void anUnreadableFileIsLeftOutAndTheOthersGo()
    {
        tree = {dir->filePath("Gone.msd"), write("Latin.msd", "caf\xe9")};
        for (int i = 0; i < 6; ++i)
            tree << write(QStringLiteral("F%1.msd").arg(i), "x");
        sync->retryBaseMs = 100;
        runPass();
        QCOMPARE(store->files.size(), 6);
        QCOMPARE(problems.size(), 1);
        const QString folder = QDir::toNativeSeparators(dir->path());
        QVERIFY2(problems.first().startsWith("Cloud sync could not read 2 files and left them out: The file \"Gone.msd\" in "
                                             + folder + " couldn't be opened. The file \"Latin.msd\" in " + folder
                                             + " couldn't be opened because"),
                 qPrintable(problems.first()));
        QCOMPARE(lines.filter("Cloud Sync Error: ").size(), 1);
        QVERIFY(sync->lastSyncTime());
        QVERIFY(!sync->retryScheduled());

        // Left out with others that fail: one end, counting only what was not read or sent.
        problems.clear();
        tree = {dir->filePath("Gone.msd"), write("G.msd", "y")};
        server->setFault("POST", "/api/files", FakeHttpServer::Fault::drop);
        runPass();
        QCOMPARE(problems.size(), 2);
        QVERIFY2(problems.first().startsWith("Cloud sync did not finish: 1 file of 2 not uploaded: "), qPrintable(problems.first()));
        QVERIFY(problems.last().startsWith("Cloud sync could not read 1 file and left it out: The file \"Gone.msd\" in "));
        QVERIFY(sync->retryScheduled());
    }

    // A file that cannot be read holds no name: the one readable file of that name in another
    // folder is sent and holds it, and only the unreadable one is named.
    void anUnreadableFileGivesUpItsName_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("moved or deleted") << false;
        QTest::newRow("not UTF-8") << true;
    }
    void anUnreadableFileGivesUpItsName()
    {
        QFETCH(bool, exists);
        const QString unreadable = exists ? write("Proj/a/Flow.msd", "caf\xe9") : dir->filePath("Proj/a/Flow.msd");
        tree = {unreadable, write("Other/b/Flow.msd", "b's flow"), write("Other/b/Other.msd", "other")};
        for (int pass = 0; pass < 2; ++pass) {
            problems.clear();
            runPass();
            QVERIFY(store->fileNamed("Flow"));
            QCOMPARE(store->fileNamed("Flow")->content, QStringLiteral("b's flow"));
            QVERIFY(store->fileNamed("Other"));
            QCOMPARE(store->files.size(), 2);
            QCOMPARE(sync->fileIdFor(tree.at(1)), store->fileNamed("Flow")->id);
            QVERIFY2(lines.filter("Not uploading ").isEmpty(), qPrintable(lines.filter("Not uploading ").join('\n')));
            // Named by the pass that would have sent it; the next one finds the name listed.
            QCOMPARE(problems.size(), pass == 0 ? 1 : 0);
            if (pass == 0)
                // Named with its folder: the other file of that name went.
                QVERIFY2(problems.first().startsWith(
                             "Cloud sync could not read 1 file and left it out: The file \"Flow.msd\" in "
                             + QDir::toNativeSeparators(dir->filePath("Proj/a")) + " couldn't be opened"),
                         qPrintable(problems.first()));
        }
    }

    // The file that holds a server name can no longer be sent: the other file of that name is
    // sent, takes the name, and the server copy holds its text (never the old holder's text
    // under the new holder's name).
    void aNameGoesToTheFileThatIsSent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("holder no longer UTF-8") << "not UTF-8";
        QTest::newRow("holder deleted, then a restart") << "deleted";
    }
    void aNameGoesToTheFileThatIsSent()
    {
        QFETCH(QString, change);
        const QString first = write("d1/flow.msd", "first's text");
        const QString second = write("d2/flow.msd", "second's text");
        tree = {first, second};
        runPass();
        const QString id = store->fileNamed("flow")->id;
        QCOMPARE(store->fileNamed("flow")->content, QStringLiteral("first's text"));
        QCOMPARE(sync->otherHolderOf(second), first);

        if (change == "not UTF-8") {
            write("d1/flow.msd", "caf\xe9");
        } else {
            QVERIFY(QFile::remove(first));
            tree = {second};
            delete sync;
            sync = makeManager();
            connect(sync, &CloudSyncManager::syncProblem, this, [this](const QString &message) { problems << message; });
        }
        problems.clear();
        runPass();
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->fileNamed("flow")->content, QStringLiteral("second's text"));
        QCOMPARE(sync->nameHolder("flow"), second);
        QCOMPARE(sync->fileIdFor(second), id);
        QVERIFY(!sync->otherHolderOf(second));
        if (change == "not UTF-8") {
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().startsWith("Cloud sync could not read 1 file and left it out: The file \"flow.msd\" in "
                                                 + QDir::toNativeSeparators(dir->filePath("d1")) + " couldn't be opened"),
                     qPrintable(problems.first()));
            // The next pass has nothing to send, and the old holder says nothing more.
            problems.clear();
            server->clearReceived();
            runPass();
            QCOMPARE(server->received().size(), 1);
            QVERIFY(problems.isEmpty());
        } else {
            QVERIFY(problems.isEmpty());
        }
    }

    // Signed in as one account, then as another: nothing learned under the first (its server
    // ids, names, what its server acknowledged) is used with the second one's token, and a save
    // still on its way at the sign-out records nothing for the next account.
    void eachAccountItsOwnServerFiles()
    {
        const QString path = write("Flow.msd", "first account's text");
        tree = {path};
        forceSync(path);
        const QString firstId = store->fileNamed("Flow")->id;
        QCOMPARE(sync->fileIdFor(path), firstId);

        write("Flow.msd", "saved at the sign-out");
        server->setDelay("/api/files/" + firstId, 3000, "PUT");
        sync->uploadAfterSave(path);
        QTRY_COMPARE(store->requestCount("PUT", "/api/files/" + firstId), 1);
        signedIn = false;
        sync->signedInChanged(false);
        QVERIFY(!sync->fileIdFor(path));
        QVERIFY(sync->fileIdCache().isEmpty());
        QVERIFY(sync->syncedFiles().isEmpty());

        // The second account's server holds none of the first one's files.
        const QList<FakeFileStore::File> firstFiles = store->files;
        store->files.clear();
        token = QStringLiteral("second token");
        store->acceptedTokens = {token};
        signedIn = true;
        sync->signedInChanged(true);
        QVERIFY(sync->isSyncing());
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), passEndsWithinMs);
        QTRY_VERIFY(lines.contains("Cloud Sync Error: The account was signed out before the server answered."));
        QVERIFY(problems.isEmpty());
        for (const auto &request : server->received())
            if (request.authorization == "Bearer " + token.toUtf8())
                QVERIFY2(!request.path.contains(firstId), qPrintable(request.path));
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("saved at the sign-out"));
        QVERIFY(store->files.first().id != firstId);
        QCOMPARE(sync->fileIdFor(path), store->files.first().id);
    }

    // The file an upload named moved or went: its name is free for the file that has it now
    // (the server copy follows the moved file), and a save that is not uploaded says why.
    void aFileMovedAfterItsUploadTakesItsNameAlong()
    {
        const QString before = write("one/Move.msd", "v1");
        tree = {before};
        forceSync(before);
        const QString id = store->fileNamed("Move")->id;
        const QString after = dir->filePath("two/Move.msd");
        QDir().mkpath(dir->filePath("two"));
        QVERIFY(QFile::rename(before, after));
        QVERIFY(!sync->otherHolderOf(after));
        write("two/Move.msd", "v2");
        known << after; // a file saved is the current one
        lines.clear();
        sync->uploadAfterSave(after);
        // The server holds the text before its answer is read: the name moves with the answer.
        QTRY_VERIFY(lines.contains("Successfully uploaded file Move.msd"));
        QCOMPARE(store->fileNamed("Move")->content, QStringLiteral("v2"));
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(sync->fileIdFor(after), id);
        QVERIFY(problems.isEmpty());

        // A second file of that name, while the first is there: its save says so in the window.
        const QString second = write("three/Move.msd", "other");
        known << second;
        sync->uploadAfterSave(second);
        QTRY_COMPARE(problems.size(), 1);
        QCOMPARE(problems.first(), "“Move.msd” was saved but not uploaded: another file named Move.msd is already synced from "
                                       + QDir::toNativeSeparators(dir->filePath("two"))
                                       + ". Rename this file to sync it on its own.");
        QCOMPARE(store->fileNamed("Move")->content, QStringLiteral("v2"));
        QVERIFY(!sync->retryScheduled());
    }

    // Two uploads of a new file that overlap, while the create is held: one server copy, which
    // the second upload updates.
    void uploadsOfOneFileMakeOneCopy_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("two saves") << "save";
        QTest::newRow("a pass and a save") << "pass";
        QTest::newRow("a save and Sync Now") << "sync now";
    }
    void uploadsOfOneFileMakeOneCopy()
    {
        QFETCH(QString, second);
        const QString path = write("New.msd", "v1");
        tree = {path};
        // A held create: the server makes the copy 2.5 s after the request came, and answers
        // half a second later.
        int creates = 0;
        server->on("POST", "/api/files", [this, &creates](const QHttpServerRequest &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            const QString id = QStringLiteral("held-%1").arg(++creates);
            QTimer::singleShot(2500, store, [this, id, body]() {
                store->files.append({id, body["name"].toString(), body["content"].toString(), "t", "t"});
            });
            return FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", id}}}});
        });
        server->setDelay("/api/files", 3000, "POST");
        sync->uploadAfterSave(path);
        QTRY_COMPARE(creates, 1);
        write("New.msd", "v2");
        const auto done = std::make_shared<bool>(false);
        if (second == "save")
            sync->uploadAfterSave(path);
        else if (second == "pass")
            sync->startSync();
        else
            sync->forceSyncFile(path, [done] { *done = true; });
        QTRY_COMPARE_WITH_TIMEOUT(store->requestCount("PUT", "/api/files/held-1"), 1, 30000);
        QTRY_VERIFY(!sync->isSyncing());
        if (second == "sync now")
            QTRY_VERIFY(*done);
        QCOMPARE(creates, 1);
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("v2"));
        QCOMPARE(sync->fileIdFor(path), QStringLiteral("held-1"));
        QVERIFY(problems.isEmpty());
    }

    // A create that got no answer may still land on the server: it is not sent again (not by a
    // pass, nor after a restart) until the server lists the copy, which is then updated, or
    // until the wait for it is over. The server keeps one copy.
    void aCreateOfUnknownFateIsNotSentAgain_data()
    {
        QTest::addColumn<bool>("lands");
        QTest::newRow("lands after its deadline") << true;
        QTest::newRow("never lands") << false;
    }
    void aCreateOfUnknownFateIsNotSentAgain()
    {
        QFETCH(bool, lands);
        const QString path = write("n2.msd", "v1");
        tree = {path};
        sync->requestTimeoutMs = 500;
        int creates = 0;
        std::function<void()> land;
        if (lands) {
            // The server takes the create, makes the copy only when the test says so, and answers
            // long after the deadline.
            server->on("POST", "/api/files", [this, &creates, &land](const QHttpServerRequest &request) {
                const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
                const QString id = QStringLiteral("held-%1").arg(++creates);
                land = [this, id, body]() {
                    store->files.append({id, body["name"].toString(), body["content"].toString(), "t", "t"});
                };
                return FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", id}}}});
            });
            server->setDelay("/api/files", 20000, "POST");
        } else {
            server->setFault("POST", "/api/files", FakeHttpServer::Fault::drop, 1);
        }
        sync->uploadAfterSave(path);
        QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 30000);
        QVERIFY2(problems.first().startsWith(QStringLiteral("“n2.msd” was saved but not uploaded")),
                 qPrintable(problems.first()));
        const int posts = store->requestCount("POST", "/api/files");
        QCOMPARE(posts, 1);

        write("n2.msd", "v2");
        runPass();
        QCOMPARE(store->requestCount("POST", "/api/files"), posts);
        QVERIFY2(problems.last().contains(QStringLiteral("has not confirmed whether an earlier upload of “n2.msd”")),
                 qPrintable(problems.last()));
        delete sync;
        sync = makeManager();
        sync->requestTimeoutMs = 500;
        runPass();
        QCOMPARE(store->requestCount("POST", "/api/files"), posts);

        if (lands)
            land();
        else
            sync->createDoubtMs = 0; // the wait is over
        runPass();
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("v2"));
        QCOMPARE(store->requestCount("POST", "/api/files"), lands ? posts : posts + 1);
        QVERIFY(!Preferences::standard().contains(CloudSyncManager::createsInDoubtKey));
        if (lands)
            QCOMPARE(creates, 1);
    }

    // The application quits while a create waits for the server's answer, and starts again
    // before the copy lands: the launch pass does not create the name again. Once the server
    // lists the copy, it is updated.
    void aCreateCutOffByAQuitIsNotSentAgain()
    {
        const QString path = write("q.msd", "v1");
        tree = {path};
        int creates = 0;
        std::function<void()> land;
        server->on("POST", "/api/files", [this, &creates, &land](const QHttpServerRequest &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            const QString id = QStringLiteral("held-%1").arg(++creates);
            land = [this, id, body]() {
                store->files.append({id, body["name"].toString(), body["content"].toString(), "t", "t"});
            };
            return FakeHttpServer::Answer::json({{"file", QJsonObject{{"id", id}}}});
        });
        server->setDelay("/api/files", 40000, "POST");
        sync->uploadAfterSave(path);
        QTRY_COMPARE(creates, 1);
        delete sync; // quits at once
        sync = makeManager();
        runPass();
        QCOMPARE(store->requestCount("POST", "/api/files"), 1);
        QVERIFY(store->files.isEmpty());
        QVERIFY2(lines.join('\n').contains(QStringLiteral("has not confirmed whether an earlier upload of “q.msd”")),
                 qPrintable(lines.join('\n')));

        land();
        write("q.msd", "v2");
        runPass();
        QCOMPARE(creates, 1);
        QCOMPARE(store->files.size(), 1);
        QCOMPARE(store->files.first().content, QStringLiteral("v2"));
        QVERIFY(!Preferences::standard().contains(CloudSyncManager::createsInDoubtKey));
    }

    // A save whose upload failed is retried although its file is not in the sidebar, by this
    // run's retry and, after a restart, by the next run's pass.
    void aFailedSaveOutsideTheSidebarIsRetried()
    {
        const QString path = write("elsewhere/Loose.msd", "v1");
        known << path; // a recent file
        sync->retryBaseMs = 100;
        sync->createDoubtMs = 300; // the dropped create may have landed: not sent again before
        server->setFault("POST", "/api/files", FakeHttpServer::Fault::drop, 1);
        sync->uploadAfterSave(path);
        QTRY_COMPARE(problems.size(), 1);
        QVERIFY2(problems.first().startsWith(QStringLiteral("“Loose.msd” was saved but not uploaded: "))
                     && problems.first().endsWith(QStringLiteral(" Cloud sync will try again later.")),
                 qPrintable(problems.first()));
        QVERIFY(sync->retryScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(store->fileNamed("Loose"), 30000);
        QCOMPARE(store->fileNamed("Loose")->content, QStringLiteral("v1"));
        QTRY_VERIFY(sync->lastSyncTime());

        // Killed before its upload answered: the next run sends it. A file saved while signed
        // out and gone since is dropped.
        write("elsewhere/Loose.msd", "v2");
        const QString gone = write("elsewhere/Gone.msd", "x");
        signedIn = false;
        sync->uploadAfterSave(gone);
        signedIn = true;
        server->setFault("PUT", "/api/files/" + store->fileNamed("Loose")->id, FakeHttpServer::Fault::hang);
        sync->uploadAfterSave(path);
        QTRY_COMPARE(store->requestCount("PUT", "/api/files/" + store->fileNamed("Loose")->id), 1);
        delete sync;
        server->clearFaults();
        QVERIFY(QFile::remove(gone));
        const int creates = store->requestCount("POST", "/api/files");
        sync = makeManager();
        runPass();
        QCOMPARE(store->fileNamed("Loose")->content, QStringLiteral("v2"));
        QCOMPARE(store->requestCount("POST", "/api/files"), creates);
        QVERIFY(!Preferences::standard().map(CloudSyncManager::sentDigestsKey).contains(gone));
    }

    // The record of unsent saves is a store anything may have written: a pass sends a file
    // named there only when it is a diagram document the application knows.
    void theRecordOfUnsentSavesSendsOnlyKnownDiagrams()
    {
        const QString secret = write("secret-key.pem", "-----BEGIN PRIVATE KEY-----");
        const QString stranger = write("elsewhere/Stranger.msd", "not the app's");
        const QString loose = write("elsewhere/Loose.msd", "saved");
        known << secret << loose;
        Preferences::standard().setValue(CloudSyncManager::sentDigestsKey,
                                         QVariantMap{{secret, QString()}, {stranger, QString()}, {loose, QString()}});
        runPass();
        QCOMPARE(store->files.size(), 1);
        QVERIFY(store->fileNamed("Loose"));
        QVERIFY(!store->fileNamed("secret-key"));
        QVERIFY(!store->fileNamed("Stranger"));
        QVERIFY(lines.contains("Not uploading " + secret + ": it is not a diagram document the application knows"));
        QVERIFY(lines.contains("Not uploading " + stranger + ": it is not a diagram document the application knows"));
    }

    // The server's Retry-After holds back the retry of a pass whatever request met it (seconds or
    // an HTTP date).
    void retryAfterIsHonoured_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::newRow("list, seconds") << QByteArray("GET") << QByteArray("120");
        QTest::newRow("list, date") << QByteArray("GET")
                                    << QLocale::c()
                                           .toString(QDateTime::currentDateTimeUtc().addSecs(125),
                                                     QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                           .toLatin1();
        QTest::newRow("create, seconds") << QByteArray("POST") << QByteArray("120");
        // More seconds than 64 bits hold: the longest wait, not none.
        QTest::newRow("list, seconds past 64 bits") << QByteArray("GET") << QByteArray("99999999999999999999999");
        // The two obsolete forms a recipient must read too.
        QTest::newRow("list, RFC 850 date")
            << QByteArray("GET")
            << QLocale::c()
                   .toString(QDateTime::currentDateTimeUtc().addSecs(125), QStringLiteral("dddd, dd-MMM-yy hh:mm:ss 'GMT'"))
                   .toLatin1();
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(125);
        QTest::newRow("list, asctime date")
            << QByteArray("GET")
            << (QLocale::c().toString(later, QStringLiteral("ddd MMM ")) + QStringLiteral("%1").arg(later.date().day(), 2)
                + QLocale::c().toString(later, QStringLiteral(" hh:mm:ss yyyy")))
                   .toLatin1();
    }
    void retryAfterIsHonoured()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, retryAfter);
        tree = {write("New.msd", "x")};
        sync->retryBaseMs = 100;
        server->on(method, "/api/files", [retryAfter](const QHttpServerRequest &) {
            FakeHttpServer::Answer busy = FakeHttpServer::Answer::json({{"error", "busy"}}, 503);
            busy.headers.append(qMakePair(QByteArray("Retry-After"), retryAfter));
            return busy;
        });
        runPass();
        QVERIFY(sync->retryScheduled());
        QVERIFY2(sync->retryDelayMs() >= 119 * 1000, qPrintable(QString::number(sync->retryDelayMs())));
    }

    // A save's upload that the server asks to wait pushes back a retry that an earlier failure
    // scheduled sooner: the same upload is not sent again before the server's time.
    void aServersWaitPushesBackARetryAlreadyDue()
    {
        const QString path = write("Flow.msd", "v1");
        known << path; // a file saved is the current one
        sync->retryBaseMs = 60 * 1000;
        sync->createDoubtMs = 0; // the dropped create is taken as lost at once
        server->setFault("POST", "/api/files", FakeHttpServer::Fault::drop, 1);
        sync->uploadAfterSave(path);
        QTRY_COMPARE(problems.size(), 1);
        QVERIFY(sync->retryScheduled());
        QCOMPARE(sync->retryDelayMs(), 60 * 1000);

        server->on("POST", "/api/files", [](const QHttpServerRequest &) {
            FakeHttpServer::Answer busy = FakeHttpServer::Answer::json({{"error", "slow down"}}, 429);
            busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("150")));
            return busy;
        });
        write("Flow.msd", "v2");
        sync->uploadAfterSave(path);
        QTRY_COMPARE(problems.size(), 2);
        QVERIFY(sync->retryScheduled());
        QVERIFY2(sync->retryDelayMs() >= 150 * 1000, qPrintable(QString::number(sync->retryDelayMs())));
    }

    // A Retry-After date is the earliest moment of the retry, to the millisecond: the date has
    // whole seconds, and the retry comes neither a fraction of a second early nor a timer's
    // slack before it.
    void aRetryAfterDateIsNotAnticipated()
    {
        sync->retryBaseMs = 100;
        QDateTime due;
        QList<QDateTime> asked;
        server->on("GET", "/api/files", [&](const QHttpServerRequest &) {
            asked << QDateTime::currentDateTimeUtc();
            if (asked.size() > 1)
                return FakeHttpServer::Answer::json({{"files", QJsonArray()}});
            // Two seconds on, at a whole second: the wait is between one and two seconds.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            due = now.addMSecs(2000 - now.time().msec());
            FakeHttpServer::Answer busy = FakeHttpServer::Answer::json({{"error", "busy"}}, 429);
            busy.headers.append(qMakePair(
                QByteArray("Retry-After"),
                QLocale::c().toString(due, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()));
            return busy;
        });
        runPass();
        QVERIFY(sync->retryScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(sync->lastSyncTime(), 20000);
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked.at(1) >= due, qPrintable(QStringLiteral("retried %1 ms before the date")
                                                     .arg(asked.at(1).msecsTo(due))));
    }

    // Not a timed test: prints how long a pass over 1,000 files with 10 missing takes.
    void benchmarkThousandFiles()
    {
        for (int i = 0; i < 1000; ++i) {
            const QString name = QStringLiteral("File%1").arg(i);
            tree << write(QStringLiteral("d%1/%2.msd").arg(i % 20).arg(name), "sequenceDiagram");
            if (i % 100 != 7)
                store->addFile(name);
        }
        server->setDelay("/api/files", 50);
        QElapsedTimer timer;
        timer.start();
        runPass();
        qInfo("pass over 1000 files, 10 missing: %lld ms, %d requests, at most %d in flight", timer.elapsed(),
              int(server->received().size()), server->maxInFlight());
        QCOMPARE(store->requestCount("POST", "/api/files"), 10);
        QCOMPARE(store->requestCount("GET", "/api/files"), 1);
        QCOMPARE(server->received().size(), 11);
        QVERIFY(server->maxInFlight() <= CloudSyncManager::maxUploadsInFlight);
        QVERIFY(sync->lastSyncTime());
    }
};

QTEST_MAIN(TestCloudSync)
#include "tst_cloudsync.moc"
