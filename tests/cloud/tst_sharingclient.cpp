// The sharing records' JSON form and the sharing client against a fake account server.

#include "cloud/FileSharingManager.h"
#include "fakes/FakeFileStore.h"
#include "SharedAnswer.h"
#include "platform/NetworkRequests.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace {

// Turns a JSON text into its top-level object, so that expected request bodies can be written as
// literals and compared with the `toJson()` results as objects.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Runs one asynchronous client call to its end: `start` gets the receiver of a fresh
// `SharedAnswer`, then the test blocks until that receiver is called.
template <typename T>
SharingResult<T> await(std::function<void(typename FileSharingManager::Done<T>)> start)
{
    SharedAnswer<SharingResult<T>> result;
    start(result.receiver());
    // If no answer comes, the result has no value and the `unknown` case. Tests that assert a kind
    // other than `unknown` can therefore tell a real answer from the client apart from this
    // fallback.
    if (!result.wait("the sharing server's answer"))
        return SharingResult<T>{std::nullopt, SharingError(SharingError::Case::unknown)};
    return *result;
}

} // namespace

// Each test gets a fresh fake server and store, and a client whose token provider reads
// `signedIn`. The tests check the JSON shapes, status and error mapping, size and redirect limits,
// timing, and the rules that tie a request to the account it was asked under.
class TestSharingClient : public QObject
{
    Q_OBJECT
private:
    // Recreated in `init` for every test, so overrides, delays, faults and the list of received
    // requests never carry over from one test to the next.
    FakeHttpServer *server = nullptr;
    // Answers the API paths on `server`. Only `token-1` is accepted, and it counts requests per
    // method and path.
    FakeFileStore *store = nullptr;
    // Reaches `server` through its base address and asks the lambda from `init` for a token on
    // each request.
    FileSharingManager *client = nullptr;
    // The identifier of the one file that `init` adds to the store. Most paths are built from it
    // as `/api/files/<id>/share` or `/api/files/<id>/access`.
    QString fileId;
    // Read by the token provider on every request. Setting it false makes the next token request
    // fail as not signed in.
    bool signedIn = true;

private slots:
    // The store must exist and have its file before the client is made, because every test builds
    // its paths from `fileId`.
    void init()
    {
        server = new FakeHttpServer;
        QVERIFY(server->start());
        store = new FakeFileStore(server);
        store->acceptedTokens = {QStringLiteral("token-1")};
        fileId = store->addFile(QStringLiteral("Flow"), QStringLiteral("sequenceDiagram"));
        signedIn = true;
        // The lambda captures `this` rather than the flag's value, so a test that changes
        // `signedIn` affects later token requests without rebuilding the client.
        client = new FileSharingManager(server->baseUrl(), [this](TokenReply reply) {
            if (signedIn)
                reply(QStringLiteral("token-1"), QString());
            else
                reply(std::nullopt, QStringLiteral("User is not authenticated"));
        });
    }
    // The client is deleted before the server it talks to.
    void cleanup()
    {
        delete client;
        delete server;
    }

    // Each row gives a JSON text, whether `FileShareInfo::fromJson` is expected to accept it,
    // whether a share link should result, and, on failure, the key path the decoding error must
    // name.
    void shareStateDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("hasLink");
        QTest::addColumn<QString>("errorPath");
        // An absent `shareLink` and an explicit null both decode as no link, while `sharedUsers`
        // must be present and non-null.
        QTest::newRow("no link key") << QByteArray(R"({"fileId":"f","sharedUsers":[]})") << true << false << QString();
        QTest::newRow("link null") << QByteArray(R"({"fileId":"f","shareLink":null,"sharedUsers":[]})") << true << false << QString();
        // The one row with a link. Its expiry is 10:30:00.250 at +01:00, which the test expects as
        // 09:30:00.250 UTC, keeping the milliseconds.
        QTest::newRow("link with fraction and offset")
            << QByteArray(R"({"fileId":"f","shareLink":{"token":"t","permission":"edit","hasPassword":true,"expiresAt":"2025-01-31T10:30:00.250+01:00"},"sharedUsers":[]})")
            << true << true << QString();
        QTest::newRow("no sharedUsers") << QByteArray(R"({"fileId":"f"})") << false << false << QStringLiteral("sharedUsers");
        QTest::newRow("sharedUsers null") << QByteArray(R"({"fileId":"f","sharedUsers":null})") << false << false << QStringLiteral("sharedUsers");
        // Permission words are matched exactly: "View" and "owner" are both refused, and the error
        // points at `shareLink.permission`.
        QTest::newRow("capitalised permission")
            << QByteArray(R"({"fileId":"f","shareLink":{"token":"t","permission":"View","hasPassword":false},"sharedUsers":[]})")
            << false << false << QStringLiteral("shareLink.permission");
        QTest::newRow("other permission word")
            << QByteArray(R"({"fileId":"f","shareLink":{"token":"t","permission":"owner","hasPassword":false},"sharedUsers":[]})")
            << false << false << QStringLiteral("shareLink.permission");
        // A date with no zone or offset is refused, not read as local or UTC time.
        QTest::newRow("date without zone")
            << QByteArray(R"({"fileId":"f","shareLink":{"token":"t","permission":"view","hasPassword":false,"expiresAt":"2025-01-31T09:30:00"},"sharedUsers":[]})")
            << false << false << QStringLiteral("shareLink.expiresAt");
        QTest::newRow("hasPassword as text")
            << QByteArray(R"({"fileId":"f","shareLink":{"token":"t","permission":"view","hasPassword":"no"},"sharedUsers":[]})")
            << false << false << QStringLiteral("shareLink.hasPassword");
        // `userId` is optional in an access entry (absent or null), but `id` is required. The
        // error path includes the array index, as in `sharedUsers[0].id`.
        QTest::newRow("access without userId") << QByteArray(R"({"fileId":"f","sharedUsers":[{"id":"a","email":"x@y","permission":"view"}]})") << true << false << QString();
        QTest::newRow("access userId null") << QByteArray(R"({"fileId":"f","sharedUsers":[{"id":"a","userId":null,"email":"x@y","permission":"view"}]})") << true << false << QString();
        QTest::newRow("access without id") << QByteArray(R"({"fileId":"f","sharedUsers":[{"email":"x@y","permission":"view"}]})") << false << false << QStringLiteral("sharedUsers[0].id");
    }
    void shareStateDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(bool, hasLink);
        QFETCH(QString, errorPath);
        DecodingError error;
        // The error is only read when decoding fails. On success its contents are not checked.
        const auto info = FileShareInfo::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(info.has_value(), decodes);
        if (!decodes) {
            QCOMPARE(error.keyPath, errorPath);
            return;
        }
        QCOMPARE(info->shareLink.has_value(), hasLink);
        // Only the "link with fraction and offset" row has `hasLink` set, so this fixed expected
        // time belongs to that row alone.
        if (hasLink)
            QCOMPARE(info->shareLink->expiresAt, QDateTime(QDate(2025, 1, 31), QTime(9, 30, 0, 250), Qt::UTC));
        // None of the accepted rows gives a `userId`, so every decoded entry must have none.
        for (const FileAccess &access : info->sharedUsers)
            QVERIFY(!access.userId);
    }

    // Checks the exact JSON each request type sends, comparing whole objects so that an extra key
    // fails as much as a missing one.
    void requestBodies()
    {
        // Dates go out in UTC, whole seconds, with a Z.
        const QDateTime when(QDate(2025, 1, 31), QTime(10, 30, 0, 999), QTimeZone(3600));
        // The input is 10:30:00.999 at +3600 s, which is 09:30:00.999 UTC. The expected text is
        // 09:30:00Z, so the milliseconds are dropped and not rounded up to :01.
        QCOMPARE(isoDateText(when), QStringLiteral("2025-01-31T09:30:00Z"));

        // Unset password and expiry leave their keys out altogether; they are not written as null.
        QCOMPARE((CreateShareLinkRequest{SharePermission::view, std::nullopt, std::nullopt}.toJson()), parse(R"({"permission":"view"})"));
        QCOMPARE((CreateShareLinkRequest{SharePermission::edit, QStringLiteral("pw"), when}.toJson()),
                 parse(R"({"permission":"edit","password":"pw","expiresAt":"2025-01-31T09:30:00Z"})"));

        // The two trailing flags, set here, turn the absent password and expiry into explicit
        // nulls. The fourth field, false, is written as `revoke:false`.
        UpdateShareLinkRequest update{SharePermission::view, std::nullopt, std::nullopt, false, true, true};
        QCOMPARE(update.toJson(), parse(R"({"permission":"view","password":null,"expiresAt":null,"revoke":false})"));
        // With every flag false or unset, the body is empty even though a password and a date are
        // given, so the values alone do not put those keys in.
        update = {std::nullopt, QStringLiteral("pw"), when, std::nullopt, false, false};
        QCOMPARE(update.toJson(), QJsonObject());

        // An empty invitation still sends the `users` key, as an empty array.
        QCOMPARE(ShareWithUsersRequest{}.toJson(), parse(R"({"users":[]})"));
        QCOMPARE((UpdateAccessRequest{QStringLiteral("a1"), SharePermission::edit}.toJson()), parse(R"({"accessId":"a1","permission":"edit"})"));
        QCOMPARE(allSharePermissions(), (QList<SharePermission>{SharePermission::view, SharePermission::edit}));
        // An empty string maps to no permission.
        QVERIFY(!sharePermissionFromRaw(QString()));
    }

    // Each row pairs an HTTP status with the message the client must give for it. Besides 401, 403
    // and 404, success codes other than the plain 200 are also treated as server errors.
    void statusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << QStringLiteral("You must be signed in to share files");
        QTest::newRow("403") << 403 << QStringLiteral("You don't have permission to perform this action");
        QTest::newRow("404") << 404 << QStringLiteral("File not found");
        QTest::newRow("201") << 201 << QStringLiteral("Server error: 201");
        QTest::newRow("204") << 204 << QStringLiteral("Server error: 204");
        QTest::newRow("500") << 500 << QStringLiteral("Server error: 500");
    }
    void statusTable()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // The 204 row is sent with no body. The others carry a valid share state, which must still
        // be ignored because of the status.
        server->setOverride(path, status, status == 204 ? QByteArray() : QByteArray(R"({"fileId":"x","sharedUsers":[]})"));
        // `getShareInfo` and `deleteShareLink` use the same path, so the one override covers both
        // calls.
        const auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QVERIFY(!info.ok());
        QCOMPARE(info.error->localizedDescription(), message);
        const auto removed = await<bool>([&](auto done) { client->deleteShareLink(fileId, nullptr, done); });
        QCOMPARE(removed.error->localizedDescription(), message);
        // A definite refusal from the server means nothing was changed, unlike a lost or
        // unreadable answer.
        QVERIFY(!removed.error->stateUnknown()); // the server answered: nothing was done
    }

    // A failed answer's own reason is said after the message; a 401 tells the application.
    void theServersReasonIsKept()
    {
        // Counts calls to `onTokenRefused`, the hook the client uses to tell the application a
        // token was refused.
        int refused = 0;
        client->onTokenRefused = [&] { ++refused; };
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // The JSON `\n` escape is a real newline in the reason, and the expected message shows it
        // as a space: "Disk full".
        server->setOverride(path, 500, R"({"error":"Disk\nfull"})");
        auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("Server error: 500 (Disk full)"));
        // The reason may come under `message` as well as under `error`, and is put in brackets
        // after the status text.
        server->setOverride(path, 403, R"({"message":"Only the owner may share this file"})");
        info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QCOMPARE(info.error->localizedDescription(),
                 QStringLiteral("You don't have permission to perform this action (Only the owner may share this file)"));
        // A 403 is a refusal of the action, not of the token, so the application is not told.
        QCOMPARE(refused, 0);
        server->setOverride(path, 401, R"({"error":"token expired"})");
        info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        // For a 401, the server's reason ("token expired") is not added to the message. The hook
        // fires exactly once.
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("You must be signed in to share files"));
        QCOMPARE(refused, 1);
    }

    // An answer past the limit is never read, however it is framed and however fast it comes:
    // one that would read as no link and no people, or as a server's refusal, fails as too large.
    void anAnswerTooLargeIsNeverRead_data()
    {
        // The framing is kept as an int in the data table and cast back to the enum in the test.
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("status");
        // Three framings crossed with two statuses give six rows. The 403 rows show that even an
        // error answer is not read past the limit.
        const QList<std::pair<const char *, FakeHttpServer::Framing>> framings = {
            {"announced", FakeHttpServer::Framing::length},
            {"chunked", FakeHttpServer::Framing::chunked},
            {"compressed", FakeHttpServer::Framing::deflated}};
        for (const auto &[name, framing] : framings) {
            QTest::addRow("%s, 200", name) << int(framing) << 200;
            QTest::addRow("%s, 403", name) << int(framing) << 403;
        }
    }
    void anAnswerTooLargeIsNeverRead()
    {
        QFETCH(int, framing);
        QFETCH(int, status);
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // `leftJustified` pads the opening text with spaces to 2,999,999 characters, and the
        // closing brace makes the body exactly 3,000,000 bytes. That is valid JSON, and more than
        // the 2 MB the expected message names.
        server->setOverride(path, status,
                            QByteArray(R"({"fileId":"x","sharedUsers":[])").leftJustified(3000000 - 1, ' ') + '}');
        server->setFraming(path, FakeHttpServer::Framing(framing));
        const auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QVERIFY(!info.ok());
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("The server's answer was too large (more than 2 MB)."));
        // An answer that was never read leaves the server's state unknown.
        QVERIFY(info.error->stateUnknown());
    }

    // A request with the account's token follows no redirect: the other address gets nothing,
    // and the operation fails, saying so (what the server did is not known).
    void aRedirectIsNeverFollowed_data()
    {
        // Covers GET, POST and DELETE, and redirect codes 302, 307 and 308.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("state, 302") << QByteArray("GET") << 302;
        QTest::newRow("state, 307") << QByteArray("GET") << 307;
        QTest::newRow("new link, 307") << QByteArray("POST") << 307;
        QTest::newRow("removal, 308") << QByteArray("DELETE") << 308;
    }
    void aRedirectIsNeverFollowed()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        FakeHttpServer elsewhere;
        QVERIFY(elsewhere.start());
        // Any request that reached the second server would get a valid share state. The check on
        // `received()` below, not the result, is what shows that no request went there.
        elsewhere.setFallback([](const QByteArray &, const QHttpServerRequest &) {
            return FakeHttpServer::Answer::json(parse(R"({"fileId":"f","sharedUsers":[]})"));
        });
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // Only the chosen method on the share path is redirected, to the same path on the second
        // server.
        server->on(method, path, [&elsewhere, path, status](const QHttpServerRequest &) {
            FakeHttpServer::Answer answer = FakeHttpServer::Answer::redirect(elsewhere.baseUrl() + path);
            answer.status = status;
            return answer;
        });
        std::optional<SharingError> error;
        if (method == "GET")
            error = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); }).error;
        else if (method == "POST")
            error = await<ShareLinkResponse>([&](auto done) {
                        client->createShareLink(fileId, SharePermission::view, std::nullopt, std::nullopt, nullptr, done);
                    }).error;
        else
            error = await<bool>([&](auto done) { client->deleteShareLink(fileId, nullptr, done); }).error;
        QVERIFY(error);
        // The message is compared with the network layer's own constant, so the wording lives in
        // one place.
        QCOMPARE(error->localizedDescription(), NetworkAnswer::redirectedText);
        QVERIFY(error->stateUnknown());
        QVERIFY(elsewhere.received().isEmpty());
    }

    // A compressed answer that unpacks to far past the limit is no answer: a 401 of that kind
    // signs nobody out, a 200 fails as too large.
    void anAnswerThatCannotBeUnpackedIsNoAnswer_data()
    {
        // One row for each compressed framing the fake offers, each with 401 and 200.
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
        int refused = 0;
        client->onTokenRefused = [&refused] { ++refused; };
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // `50 << 20` is 52,428,800 spaces, so the body unpacks to about 50 MB, far past the limit.
        // It is still valid JSON.
        server->setOverride(path, status, QByteArray(R"({"fileId":"x","sharedUsers":[])") + QByteArray(50 << 20, ' ') + '}');
        server->setFraming(path, FakeHttpServer::Framing(framing));
        const auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QVERIFY(!info.ok());
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("The server's answer was too large (more than 2 MB)."));
        // A 401 that could not be read is not taken as a refusal of the token.
        QCOMPARE(refused, 0);
    }

    // A 401 that comes after its account signed out and another signed in is that account's,
    // not the next one's: nobody is signed out by it.
    void aLateRefusalSignsOutOnlyItsOwnAccount()
    {
        int refused = 0;
        client->onTokenRefused = [&refused] { ++refused; };
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        server->setOverride(path, 401, R"({"error":"token expired"})");
        // The 500 ms delay keeps the answer pending while the account signs out and back in.
        server->setDelay(path, 500);
        SharedAnswer<SharingResult<FileShareInfo>> result;
        client->getShareInfo(fileId, nullptr, result.receiver());
        // Waits until the request has actually reached the server before switching accounts, so
        // the 401 surely belongs to the first account.
        QTRY_COMPARE(server->receivedAt(path).size(), 1);
        client->signedInChanged(false);
        client->signedInChanged(true);
        QVERIFY(result.wait("the late refusal"));
        QVERIFY(!result->ok());
        // The request is reported as ended by the sign-out, not as refused, and the application is
        // not told to sign anyone out.
        QVERIFY(result->error->endedSession());
        QCOMPARE(refused, 0);
    }

    // A token that comes after its account signed out and another signed in is the next
    // account's: the action asked under the first is not sent with it, whichever it is.
    void aTokenThatOutlastsTheAccountIsNotUsed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("share state") << QByteArray("GET");
        QTest::newRow("new link") << QByteArray("POST");
        QTest::newRow("remove link") << QByteArray("DELETE");
    }
    void aTokenThatOutlastsTheAccountIsNotUsed()
    {
        QFETCH(QByteArray, method);
        // The token provider here only stores its reply callback, so each request waits for a
        // token until the test calls `waiting`.
        TokenReply waiting;
        // A separate client for this test, so the shared client's immediate token provider plays
        // no part.
        FileSharingManager slow(server->baseUrl(), [&waiting](TokenReply reply) { waiting = reply; });
        SharedAnswer<std::optional<SharingError>> result;
        auto done = result.receiver();
        if (method == "GET")
            slow.getShareInfo(fileId, nullptr, [done](const SharingResult<FileShareInfo> &r) { done(r.error); });
        else if (method == "POST")
            slow.createShareLink(fileId, SharePermission::view, std::nullopt, std::nullopt, nullptr,
                                 [done](const SharingResult<ShareLinkResponse> &r) { done(r.error); });
        else
            slow.deleteShareLink(fileId, nullptr, [done](const SharingResult<bool> &r) { done(r.error); });
        // The request must have asked for a token before the account changes. Otherwise the switch
        // would come first and prove nothing.
        QVERIFY(waiting);
        slow.signedInChanged(false);
        slow.signedInChanged(true);
        // The token that now arrives belongs to the new sign-in, so it must not be attached to the
        // action the old account asked for.
        waiting(QStringLiteral("token-1"), QString()); // the account signed in now
        QVERIFY(result.wait("the dropped action"));
        QVERIFY(*result);
        QVERIFY((*result)->endedSession());
        // Answered without a request: one sent would have been answered first.
        QVERIFY(server->received().isEmpty());
    }

    // An invitation answered only with {"ok": true} has worked.
    void invitationAnsweredOk()
    {
        // The store's normal answer is replaced by a bare `{"ok":true}`.
        server->setOverride(QStringLiteral("/api/files/") + fileId + QStringLiteral("/access"), 200, R"({"ok":true})");
        const auto people = await<QList<FileAccess>>([&](auto done) {
            client->shareWithUsers(fileId, {{QStringLiteral("a@b.org"), SharePermission::view}}, nullptr, done);
        });
        QVERIFY(people.ok());
        // That answer is taken as success with an empty list of people, not as a decoding error.
        QVERIFY(people.value->isEmpty());
    }

    // An answer that keeps trickling in never goes silent, yet the request still ends in time;
    // one that never comes, and one cut off half-way, end with an error too.
    void slowAndBrokenAnswersEnd()
    {
        const QString path = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // A 1.5 s limit for the whole request. The trickle sends data every 100 ms, so a limit
        // that only measured silence would never fire.
        client->setRequestTimeout(1500);
        server->trickleIntervalMs = 100;
        server->setFault("GET", path, FakeHttpServer::Fault::trickle);
        QElapsedTimer timer;
        timer.start();
        auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("The server did not answer in time."));
        // 8 s is a loose upper bound: it allows for slow test machines while still showing that
        // the trickle was cut off.
        QVERIFY(timer.elapsed() < 8000);
        server->setFault("GET", path, FakeHttpServer::Fault::hang);
        info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("The server did not answer in time."));
        server->setFault("GET", path, FakeHttpServer::Fault::cut);
        info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QVERIFY(!info.ok());
        // `unknown` is what `await` returns when it times out itself, so any other kind shows the
        // client reported the cut answer.
        QVERIFY(info.error->kind() != SharingError::Case::unknown); // it did end
    }

    // A request that creates something is sent once, even when its answer is lost: the network
    // layer would send it again by itself and make a second link, or invite twice. The failure
    // says that the server's state is unknown.
    void aLostAnswerToACreateIsNotResent_data()
    {
        QTest::addColumn<QString>("what");
        // Covers both creating actions: a new link (share path) and an invitation (access path).
        QTest::newRow("link") << QStringLiteral("share");
        QTest::newRow("invitation") << QStringLiteral("access");
    }
    void aLostAnswerToACreateIsNotResent()
    {
        QFETCH(QString, what);
        const QString path = QStringLiteral("/api/files/") + fileId + QLatin1Char('/') + what;
        // Only the first POST's answer is lost, so if the network layer sent the request again it
        // would succeed and show up in the counts.
        server->setFault("POST", path, FakeHttpServer::Fault::loseAnswer, 1);
        std::optional<SharingError> error;
        if (what == QLatin1String("share"))
            error = await<ShareLinkResponse>([&](auto done) {
                        client->createShareLink(fileId, SharePermission::view, std::nullopt, std::nullopt, nullptr, done);
                    }).error;
        else
            error = await<QList<FileAccess>>([&](auto done) {
                        client->shareWithUsers(fileId, {{QStringLiteral("ann@example.org"), SharePermission::view}},
                                               nullptr, done);
                    }).error;
        QVERIFY(error);
        QVERIFY(error->stateUnknown());
        // Gives any automatic resend 300 ms to reach the server before the counts are read.
        QTest::qWait(300); // a resend would arrive meanwhile
        QCOMPARE(store->requestCount("POST", path), 1);
        // The store did create exactly one thing, a link or a person, so the server acted once
        // while the client saw no answer.
        QCOMPARE(store->links.size() + store->people.value(fileId).size(), 1);

    }

    void malformedAnswerIsADecodingError()
    {
        // A 200 whose body lacks the required `sharedUsers`.
        server->setOverride(QStringLiteral("/api/files/") + fileId + QStringLiteral("/share"), 200, R"({"fileId":"x"})");
        const auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        // A decoding failure is passed on, with the failing key path kept in the message and the
        // server's state marked unknown.
        QCOMPARE(info.error->kind(), SharingError::Case::passedOn);
        QVERIFY(info.error->localizedDescription().contains(QLatin1String("sharedUsers")));
        QVERIFY(info.error->stateUnknown());
    }

    void notSignedInSendsNothing()
    {
        // The token provider now refuses, for the rest of this test.
        signedIn = false;
        // Even an identifier that makes no valid address fails for the sign-in first.
        const auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(QStringLiteral("a b%"), nullptr, done); });
        QCOMPARE(info.error->localizedDescription(), QStringLiteral("You must be signed in to share files"));
        // An empty invitation list is still refused for the sign-in, not answered locally as
        // having nothing to do.
        const auto people = await<QList<FileAccess>>([&](auto done) { client->shareWithUsers(fileId, {}, nullptr, done); });
        QCOMPARE(people.error->kind(), SharingError::Case::notAuthenticated);
        // Neither call reached the server, not even the one with the malformed identifier.
        QVERIFY(server->received().isEmpty());
    }

    // One pass through every operation against the store, in an order where each step depends on
    // the one before: the link is made before it is updated, and people are invited before one is
    // changed and removed.
    void everyOperationAgainstTheServer()
    {
        const QString share = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        const QString access = QStringLiteral("/api/files/") + fileId + QStringLiteral("/access");

        auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QVERIFY(info.ok());
        QVERIFY(!info.value->shareLink);
        // Even a GET with no body is sent with a JSON content type and the bearer token.
        QCOMPARE(server->received().last().contentType, QByteArray("application/json"));
        QVERIFY(server->received().last().body.isEmpty());
        QCOMPARE(server->received().last().authorization, QByteArray("Bearer token-1"));

        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(1);
        auto link = await<ShareLinkResponse>([&](auto done) {
            client->createShareLink(fileId, SharePermission::edit, QStringLiteral("s3cret"), expiry, nullptr, done);
        });
        QVERIFY(link.ok());
        QVERIFY(link.value->hasPassword);
        QCOMPARE(link.value->permission, SharePermission::edit);
        // Compared in whole seconds, because dates go out without milliseconds.
        QCOMPARE(link.value->expiresAt->toSecsSinceEpoch(), expiry.toSecsSinceEpoch());

        // Leaving the password out keeps it; null clears it.
        link = await<ShareLinkResponse>([&](auto done) {
            // From this call and the next one, the fifth field set to true clears the expiry, and
            // the sixth clears the password.
            client->updateShareLink(fileId, {SharePermission::view, std::nullopt, std::nullopt, false, true, false}, nullptr, done);
        });
        QVERIFY(link.value->hasPassword);
        QVERIFY(!link.value->expiresAt);
        link = await<ShareLinkResponse>([&](auto done) {
            client->updateShareLink(fileId, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true}, nullptr, done);
        });
        QVERIFY(!link.value->hasPassword);

        auto invited = await<QList<FileAccess>>([&](auto done) {
            client->shareWithUsers(fileId, {{QStringLiteral("ann@example.org"), SharePermission::view},
                                            {QStringLiteral("bob@example.org"), SharePermission::edit}}, nullptr, done);
        });
        QCOMPARE(invited.value->size(), 2);
        QCOMPARE(invited.value->at(1).email, QStringLiteral("bob@example.org"));
        // The access id assigned by the store is what `updateUserAccess` and `removeUserAccess`
        // take, not the email.
        const QString annId = invited.value->at(0).id;

        const auto changed = await<FileAccess>([&](auto done) {
            client->updateUserAccess(fileId, annId, SharePermission::edit, nullptr, done);
        });
        QCOMPARE(changed.value->permission, SharePermission::edit);

        QVERIFY(await<bool>([&](auto done) { client->removeUserAccess(fileId, annId, nullptr, done); }).ok());
        const auto removal = server->received().last();
        QCOMPARE(removal.method, QByteArray("DELETE"));
        QCOMPARE(removal.path, access);
        // The access id travels in the query string, and the DELETE has neither body nor content
        // type.
        QCOMPARE(removal.query.queryItemValue(QStringLiteral("accessId")), annId);
        QVERIFY(removal.contentType.isEmpty());
        QVERIFY(removal.body.isEmpty());

        QVERIFY(await<bool>([&](auto done) { client->deleteShareLink(fileId, nullptr, done); }).ok());
        QVERIFY(server->received().last().contentType.isEmpty());
        info = await<FileShareInfo>([&](auto done) { client->getShareInfo(fileId, nullptr, done); });
        QVERIFY(!info.value->shareLink);
        // After the removal, only the second invited person remains.
        QCOMPARE(info.value->sharedUsers.size(), 1);
        // The two GETs are the calls at the start and end of this test; none of the other
        // operations reads the share state.
        QCOMPARE(store->requestCount("GET", share), 2);
    }

    void emptyIdentifierIsSentUnchanged()
    {
        // The empty identifier is not refused by the client. It goes out as it is, giving an empty
        // path segment, and the store's answer maps to `fileNotFound`.
        const auto info = await<FileShareInfo>([&](auto done) { client->getShareInfo(QString(), nullptr, done); });
        QCOMPARE(info.error->kind(), SharingError::Case::fileNotFound);
        QCOMPARE(server->received().last().path, QStringLiteral("/api/files//share"));
    }

    void answerForAGoneReceiverIsDropped()
    {
        const QString share = QStringLiteral("/api/files/") + fileId + QStringLiteral("/share");
        // Delays the answer long enough for the receiver to be deleted while the request is still
        // pending.
        server->setDelay(share, 300);
        auto *receiver = new QObject;
        const auto answered = std::make_shared<bool>(false);
        // A shared flag rather than a reference to a local, so that a late call could still write
        // to it.
        client->getShareInfo(fileId, receiver, [answered](const SharingResult<FileShareInfo> &) { *answered = true; });
        // Waits until the request is on the server, so it is the pending answer, not the sending,
        // that must be dropped.
        QTRY_COMPARE(store->requestCount("GET", share), 1);
        delete receiver;
        // The same question asked later, for a receiver still there, is answered after it.
        QObject later;
        SharedAnswer<SharingResult<FileShareInfo>> second;
        // This is sent after the first request, and each answer is delayed by the same 300 ms, so
        // by the time this one arrives the first answer has come too.
        client->getShareInfo(fileId, &later, second.receiver());
        QVERIFY(second.wait("the answer for the receiver still there"));
        // The callback for the deleted receiver was never called, even though its answer arrived
        // first.
        QVERIFY(!*answered);
    }
};

QTEST_MAIN(TestSharingClient)
#include "tst_sharingclient.moc"
