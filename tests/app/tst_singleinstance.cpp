// One instance per user: a second launch hands its files and links to the running one and ends.
#include "app/SingleInstance.h"
#include "assistant/AssistantAddress.h"
#include "platform/OutsideText.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

Q_DECLARE_METATYPE(SingleInstance::Request)

namespace {
QString appPath()
{
    return QDir(qEnvironmentVariable("ORVINTA_RESOURCE_DIR")).filePath(QStringLiteral("orvinta"));
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void argumentsBecomeAbsoluteFilesAndLinks_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("relative and absolute files")
            << QStringList{QStringLiteral("a.msd"), QStringLiteral("../up/b.msd"), QStringLiteral("/abs/c.msd")}
            << QStringList{QStringLiteral("/work/dir/a.msd"), QStringLiteral("/work/up/b.msd"),
                           QStringLiteral("/abs/c.msd")}
            << QStringList{};
        QTest::newRow("links and file links")
            << QStringList{QStringLiteral("orvinta://auth?jwt=x&email=y"), QStringLiteral("file:///tmp/d%20e.msd")}
            << QStringList{QStringLiteral("/tmp/d e.msd")} << QStringList{QStringLiteral("orvinta://auth?jwt=x&email=y")};
        QTest::newRow("options are not files")
            << QStringList{QStringLiteral("--new-document"), QStringLiteral("-x"), QStringLiteral("f.msd")}
            << QStringList{QStringLiteral("/work/dir/f.msd")} << QStringList{};
        QTest::newRow("after -- every argument is a file")
            << QStringList{QStringLiteral("--"), QStringLiteral("-dash.msd"), QStringLiteral("--new-document"),
                           QStringLiteral("orvinta://auth?x=1")}
            << QStringList{QStringLiteral("/work/dir/-dash.msd"), QStringLiteral("/work/dir/--new-document"),
                           QStringLiteral("/work/dir/orvinta:/auth?x=1")}
            << QStringList{};
        QTest::newRow("a name with a colon is a file")
            << QStringList{QStringLiteral("c:notes.msd")} << QStringList{QStringLiteral("/work/dir/c:notes.msd")}
            << QStringList{};
        QTest::newRow("the web engine's own arguments are left to it")
            << QStringList{QStringLiteral("a.msd"), QStringLiteral("--webEngineArgs"), QStringLiteral("--x"),
                           QStringLiteral("b.msd")}
            << QStringList{QStringLiteral("/work/dir/a.msd")} << QStringList{};
    }
    void argumentsBecomeAbsoluteFilesAndLinks()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QFETCH(QStringList, urls);
        const SingleInstance::Request request =
            SingleInstance::parseArguments(QStringList{QStringLiteral("orvinta")} + arguments, QStringLiteral("/work/dir"));
        QCOMPARE(request.files, files);
        QStringList gotUrls;
        for (const QUrl &url : request.urls)
            gotUrls << url.toString();
        QCOMPARE(gotUrls, urls);
    }

    // An argument written as a link that is none is kept to be said as such (never looked for
    // as a file), and travels with the hand-over.
    void aMalformedLinkIsNoFile()
    {
        const QStringList malformed{QStringLiteral("orvinta://%E2%80%AEevil/"), QStringLiteral("http://host:9242:80/")};
        const SingleInstance::Request request = SingleInstance::parseArguments(
            QStringList{QStringLiteral("orvinta")} + malformed + QStringList{QStringLiteral("a.msd")},
            QStringLiteral("/work/dir"));
        QCOMPARE(request.malformedLinks, malformed);
        QCOMPARE(request.files, QStringList{QStringLiteral("/work/dir/a.msd")});
        QVERIFY(request.urls.isEmpty());
        const std::optional<SingleInstance::Request> decoded = SingleInstance::decode(SingleInstance::encode(request));
        QVERIFY(decoded);
        QCOMPARE(decoded->malformedLinks, malformed);
    }

    // A link named in a message carries no login, query or fragment, wherever they stand, and
    // shows its controls as escapes; an address that is no valid one is named as malformed.
    void linksAreNamedWithoutSecrets_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        QTest::newRow("login without slashes") << "orvinta:bob:hunter2@host" << "orvinta:host";
        QTest::newRow("login with slashes") << "orvinta://bob:hunter2@host/x?t=1#f" << "orvinta://host/x";
        QTest::newRow("@ in the path stays") << "orvinta://host/a@b" << "orvinta://host/a@b";
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"orvinta://\u202Eevil/") << "orvinta://\\u{202e}evil/";
        QTest::newRow("line break") << "orvinta://host/a\nb" << "orvinta://host/a\\nb";
    }
    void linksAreNamedWithoutSecrets()
    {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        QCOMPARE(OutsideText::link(link), shown);
    }

    void malformedAssistantAddressesAreNamedSo()
    {
        QCOMPARE(AssistantAddress::shownWithoutSecrets(QStringLiteral("http://host:9242:80/")),
                 QStringLiteral("the malformed address “http://host:9242:80/”"));
        QCOMPARE(AssistantAddress::shownWithoutSecrets(QStringLiteral("http://u:pw@host:9242:80/?token=t")),
                 QStringLiteral("the malformed address “http://host:9242:80/”"));
        QCOMPARE(AssistantAddress::shownWithoutSecrets(QStringLiteral("https://u:pw@assistant.example/chat?token=t")),
                 QStringLiteral("https://assistant.example/chat"));
    }

    // Files that are there open whatever their names look like; options nobody knows are kept to
    // be told, and travel with the hand-over.
    void existingFilesOpenAndUnknownOptionsAreKept()
    {
        QTemporaryDir dir;
        for (const char *name : {"design:login.msd", "-dash.msd", "https:x.msd"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const SingleInstance::Request request = SingleInstance::parseArguments(
            {QStringLiteral("orvinta"), QStringLiteral("design:login.msd"), QStringLiteral("-dash.msd"),
             QStringLiteral("https:x.msd"), QStringLiteral("-missing.msd"), QStringLiteral("--frobnicate"),
             QStringLiteral("--assistant=http://127.0.0.1:1/"), QStringLiteral("design:gone.msd")},
            dir.path());
        QCOMPARE(request.files, (QStringList{dir.filePath(QStringLiteral("design:login.msd")),
                                             dir.filePath(QStringLiteral("-dash.msd")),
                                             dir.filePath(QStringLiteral("https:x.msd"))}));
        QCOMPARE(request.unknownOptions, (QStringList{QStringLiteral("-missing.msd"), QStringLiteral("--frobnicate")}));
        QCOMPARE(request.urls, (QList<QUrl>{QUrl(QStringLiteral("design:gone.msd"))}));
        QCOMPARE(request.assistant, std::optional<QString>(QStringLiteral("http://127.0.0.1:1/")));
        const std::optional<SingleInstance::Request> decoded = SingleInstance::decode(SingleInstance::encode(request));
        QVERIFY(decoded);
        QCOMPARE(*decoded, request);
    }

    void handOverInOneProcessAndRejectsGarbage()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        SingleInstance second(name);
        QVERIFY(!second.handOverToRunningInstance({}, 300)); // nobody listens yet
        QVERIFY(first.listen());
        QVERIFY(!second.listen()); // a live instance is never displaced
        QSignalSpy received(&first, &SingleInstance::requestReceived);

        const SingleInstance::Request request{{QStringLiteral("/x/y.msd")}, {QUrl(QStringLiteral("orvinta://auth?a=1"))}};
        // The blocking hand-over needs the receiving side served meanwhile: run it from a later
        // turn, on a thread that shares its outcome with the test and waits for nothing of it.
        const auto handedOver = std::make_shared<std::atomic<bool>>(false);
        QThread *t = QThread::create([handedOver, name, request] { *handedOver = SingleInstance(name).handOverToRunningInstance(request); });
        connect(t, &QThread::finished, t, &QObject::deleteLater);
        QTimer::singleShot(0, t, [t] { t->start(); });
        const auto joined = qScopeGuard([t = QPointer<QThread>(t)] {
            if (t)
                t->wait();
        });
        QTRY_COMPARE(received.size(), 1);
        QTRY_VERIFY(*handedOver);
        QCOMPARE(received.at(0).at(0).value<SingleInstance::Request>(), request);

        QVERIFY(!SingleInstance::decode("not json"));
        const auto relative = SingleInstance::decode(R"({"files":["relative.msd","/ok.msd"],"urls":[]})");
        QVERIFY(relative);
        QCOMPARE(relative->files, QStringList{QStringLiteral("/ok.msd")});
    }

    // Idle connections cannot wear the running instance down: beyond a few at a time they are
    // closed at once, the rest after a few seconds of silence, and a launch is still served.
    void idleConnectionsAreCappedAndDropped()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QVERIFY(first.listen());
        QList<QLocalSocket *> idle;
        for (int i = 0; i < 40; ++i) {
            auto *socket = new QLocalSocket(this);
            socket->connectToServer(name);
            idle << socket;
        }
        const auto closed = [&idle]() {
            return int(std::count_if(idle.cbegin(), idle.cend(),
                                     [](QLocalSocket *s) { return s->state() == QLocalSocket::UnconnectedState; }));
        };
        QTRY_VERIFY_WITH_TIMEOUT(closed() >= 40 - 16, 30000);
        QVERIFY(closed() < 40);
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 40, 30000);
        QVERIFY(first.isListening());

        QSignalSpy received(&first, &SingleInstance::requestReceived);
        const SingleInstance::Request request{{QStringLiteral("/x/after.msd")}, {}};
        const auto handedOver = std::make_shared<std::atomic<bool>>(false);
        std::unique_ptr<QThread, void (*)(QThread *)> t(
            QThread::create([handedOver, name, request] { *handedOver = SingleInstance(name).handOverToRunningInstance(request); }),
            [](QThread *thread) {
                thread->wait();
                delete thread;
            });
        t->start();
        QTRY_COMPARE(received.size(), 1);
        QTRY_VERIFY(*handedOver);
        t.reset();
        qDeleteAll(idle);
    }

    void aSocketLeftByADeadInstanceIsReplaced()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("stale.socket"));
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance instance(name);
        QVERIFY(!instance.handOverToRunningInstance({}, 300));
        QVERIFY(instance.listen());
    }

    // Hand-overs carry paths and sign-in links: only a folder and socket of this user are used.
    void onlyAPrivateFolderAndOwnSocketAreUsed()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared")));
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        SingleInstance open(shared + QStringLiteral("/instance.socket"));
        QVERIFY(!open.listen());
        QVERIFY(!open.handOverToRunningInstance({}, 300));

        // A link planted at the socket's name is never followed.
        const QString linked = dir.filePath(QStringLiteral("linked.socket"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.socket")), linked));
        QVERIFY(!SingleInstance(linked).listen());
        QVERIFY(!SingleInstance(linked).handOverToRunningInstance({}, 300));

        // Without a runtime folder the socket still goes to a private folder of the user.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString fallback = SingleInstance::defaultServerName();
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(!fallback.isEmpty());
        QVERIFY(SingleInstance::isPrivateFolder(QFileInfo(fallback).absolutePath()));
    }

    // An instance that listens but does not answer (it is busy) is told apart from none.
    void aListeningInstanceThatDoesNotAnswerIsNotAbsent()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("busy.socket"));
        QLocalServer busy; // accepts connections, never reads them: nobody serves its events
        busy.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(busy.listen(name));
        SingleInstance second(name);
        QCOMPARE(second.handOver({{QStringLiteral("/x/y.msd")}, {}}, 300, 600), SingleInstance::HandOver::noAnswer);
        QVERIFY(second.anotherInstanceListens());
        QVERIFY(!second.listen()); // never displaced either
        busy.close();
        QCOMPARE(second.handOver({}, 300, 300), SingleInstance::HandOver::noInstance);
        QVERIFY(!second.anotherInstanceListens());
    }

    // A launch whose hand-over gets no answer does not start a second full instance on the same
    // settings and recovery copies: it waits, says so, and ends with a failure.
    void aLaunchBesideABusyInstanceEndsWithAFailure()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        const QString name = SingleInstance::defaultServerName();
        QVERIFY(!name.isEmpty());
        QLocalServer busy;
        busy.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(name);
        QVERIFY(busy.listen(name));
        QTemporaryDir docs;
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setWorkingDirectory(docs.path());
        second.start(appPath(), {QStringLiteral("--"), QStringLiteral("-dash.msd")});
        QVERIFY(second.waitForStarted());
        // The test's own server must not answer: nothing here reads it while the launch waits.
        const bool ended = second.waitForFinished(90000);
        const QByteArray output = second.readAll();
        if (!ended)
            second.kill();
        QVERIFY2(ended, output.constData());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(output.contains("already running but does not answer"), output.constData());
        QVERIFY(!output.contains("this is the first instance"));
        QVERIFY(!output.contains("applicationDidFinishLaunching"));
        busy.close();
    }

    // "--assistant" travels with the hand-over: alone, with an address, the last one counting;
    // a request without it has none.
    void assistantOptionIsHandedOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("assistant");
        QTest::newRow("none") << QStringList{QStringLiteral("a.msd")} << std::optional<QString>();
        QTest::newRow("configured address") << QStringList{QStringLiteral("--assistant")} << std::optional<QString>(QString());
        QTest::newRow("an address") << QStringList{QStringLiteral("--assistant=http://127.0.0.1:5/x")}
                                    << std::optional<QString>(QStringLiteral("http://127.0.0.1:5/x"));
        QTest::newRow("the last counts") << QStringList{QStringLiteral("--assistant=http://a/"), QStringLiteral("--assistant")}
                                         << std::optional<QString>(QString());
        QTest::newRow("after -- it is a file") << QStringList{QStringLiteral("--"), QStringLiteral("--assistant")}
                                               << std::optional<QString>();
    }
    void assistantOptionIsHandedOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, assistant);
        const SingleInstance::Request request =
            SingleInstance::parseArguments(QStringList{QStringLiteral("orvinta")} + arguments, QStringLiteral("/work/dir"));
        QCOMPARE(request.assistant, assistant);
        QVERIFY(!request.isEmpty()); // "--assistant" alone is something to hand over
        const std::optional<SingleInstance::Request> decoded = SingleInstance::decode(SingleInstance::encode(request));
        QVERIFY(decoded);
        QCOMPARE(*decoded, request);
    }

    // A second "--assistant" names the open window's page when the two addresses name the same
    // page, however each is written.
    void assistantAddressesCompareAsPages_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("same");
        const QString open = QStringLiteral("http://127.0.0.1:9245/");
        QTest::newRow("as written") << open << open << true;
        QTest::newRow("without the path") << open << QStringLiteral("http://127.0.0.1:9245") << true;
        QTest::newRow("scheme in capitals") << open << QStringLiteral("HTTP://127.0.0.1:9245/") << true;
        QTest::newRow("host in capitals") << QStringLiteral("https://assistant.example/")
                                          << QStringLiteral("https://Assistant.EXAMPLE") << true;
        QTest::newRow("default port written") << QStringLiteral("https://assistant.example/chat")
                                              << QStringLiteral("https://assistant.example:443/chat") << true;
        QTest::newRow("dot segments") << QStringLiteral("http://127.0.0.1:9245/a/b")
                                      << QStringLiteral("http://127.0.0.1:9245/a/./c/../b") << true;
        QTest::newRow("needless escape") << QStringLiteral("http://127.0.0.1:9245/chat")
                                         << QStringLiteral("http://127.0.0.1:9245/%63hat") << true;
        QTest::newRow("escape in hex of either case") << QStringLiteral("http://127.0.0.1:9245/a%2fb")
                                                      << QStringLiteral("http://127.0.0.1:9245/a%2Fb") << true;
        QTest::newRow("needless escape in the query") << QStringLiteral("http://127.0.0.1:9245/?q=%41")
                                                      << QStringLiteral("http://127.0.0.1:9245/?q=A") << true;
        QTest::newRow("escaped percent") << QStringLiteral("http://127.0.0.1:9245/p/a%2541.html")
                                         << QStringLiteral("http://127.0.0.1:9245/p/aA.html") << false;
        QTest::newRow("escaped slash") << QStringLiteral("http://127.0.0.1:9245/a%2Fb")
                                       << QStringLiteral("http://127.0.0.1:9245/a/b") << false;
        QTest::newRow("escaped dot segments") << QStringLiteral("http://127.0.0.1:9245/docs%2F..%2Fadmin")
                                              << QStringLiteral("http://127.0.0.1:9245/admin") << false;
        QTest::newRow("escaped ampersand in the query") << QStringLiteral("http://127.0.0.1:9245/?a=1%26b=2")
                                                        << QStringLiteral("http://127.0.0.1:9245/?a=1&b=2") << false;
        QTest::newRow("another port") << open << QStringLiteral("http://127.0.0.1:9246/") << false;
        QTest::newRow("another path") << open << QStringLiteral("http://127.0.0.1:9245/other") << false;
        QTest::newRow("path case") << QStringLiteral("http://127.0.0.1:9245/Chat")
                                   << QStringLiteral("http://127.0.0.1:9245/chat") << false;
        QTest::newRow("another query") << QStringLiteral("http://127.0.0.1:9245/?a=1")
                                       << QStringLiteral("http://127.0.0.1:9245/?a=2") << false;
        QTest::newRow("another scheme") << open << QStringLiteral("https://127.0.0.1:9245/") << false;
        QTest::newRow("port 80 is not https's") << QStringLiteral("https://assistant.example/")
                                                << QStringLiteral("https://assistant.example:80/") << false;
    }
    void assistantAddressesCompareAsPages()
    {
        QFETCH(QString, open);
        QFETCH(QString, asked);
        QFETCH(bool, same);
        QCOMPARE(AssistantAddress::same(open, asked), same);
        QCOMPARE(AssistantAddress::same(asked, open), same);
    }

    // The notice names what differs, never a query's values.
    void noticeNamesWhatDiffers_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("notice");
        const QString page = QStringLiteral("https://assistant.example/chat");
        QTest::newRow("another page") << page + QStringLiteral("?token=s1") << QStringLiteral("https://user:pw@other.example/x?token=s2#f")
                                      << QStringLiteral("The assistant window is open at https://assistant.example/chat; close it "
                                                        "to open https://other.example/x.");
        QTest::newRow("a query value") << page + QStringLiteral("?token=s1&lang=en") << page + QStringLiteral("?token=s2&lang=en")
                                       << QStringLiteral("The assistant window is open at https://assistant.example/chat; close it "
                                                         "to open it with another value of \"token\".");
        QTest::newRow("query items added") << page << page + QStringLiteral("?token=s2&lang=en")
                                           << QStringLiteral("The assistant window is open at https://assistant.example/chat; close "
                                                             "it to open it with other values of \"token\", \"lang\".");
        QTest::newRow("a bare token") << page + QStringLiteral("?s3cr3t-t0ken") << page + QStringLiteral("?0ther-t0ken")
                                      << QStringLiteral("The assistant window is open at https://assistant.example/chat; close it "
                                                        "to open it with another query.");
        QTest::newRow("a bare token beside a named item")
            << page + QStringLiteral("?lang=en") << page + QStringLiteral("?lang=en&s3cr3t-t0ken")
            << QStringLiteral("The assistant window is open at https://assistant.example/chat; close it to open it "
                              "with another query.");
        QTest::newRow("a fragment") << page + QStringLiteral("#one") << page + QStringLiteral("#two")
                                    << QStringLiteral("The assistant window is open at https://assistant.example/chat; close it "
                                                      "to open it with another part after \"#\".");
    }
    void noticeNamesWhatDiffers()
    {
        QFETCH(QString, open);
        QFETCH(QString, asked);
        QFETCH(QString, notice);
        QCOMPARE(AssistantAddress::otherPageNotice(open, asked), notice);
    }

    // A later "orvinta --assistant=ADDRESS" opens the assistant window in the running
    // application; while it is open at another address the window says so instead.
    void aSecondLaunchOpensTheAssistant()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(appPath(), {});
        QVERIFY(first.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("applicationDidFinishLaunching called"), 30000);
        QVERIFY(!output.contains("Assistant window opened"));

        // Nothing answers at these addresses: the window opens all the same, showing the page's failure.
        const auto launch = [](const QString &address) {
            QProcess later;
            later.setProcessChannelMode(QProcess::MergedChannels);
            later.start(appPath(), {QStringLiteral("--assistant=") + address});
            return later.waitForFinished(30000) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0;
        };
        // Only a web page is an assistant: the app's own page scheme opens no window.
        QVERIFY(launch(QStringLiteral("orvinta-page://sidebar/sidebar.html")));
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("The assistant page must be a web address"), 30000);
        QVERIFY2(output.contains("The assistant page must be a web address (http or https); "
                                 "orvinta-page://sidebar/sidebar.html was not opened."),
                 output.constData());
        QVERIFY(!output.contains("Assistant window opened"));

        // An address may carry a token in its query, which neither the window nor the log shows.
        QVERIFY(launch(QStringLiteral("http://127.0.0.1:9/first?_vercel_share=first-secret")));
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("Assistant window opened at http://127.0.0.1"), 30000);
        QVERIFY2(output.contains("Hand-over received: 0 files, 0 links, the assistant window"), output.constData());

        // The same page written another way raises the window it is in.
        QVERIFY(launch(QStringLiteral("HTTP://127.0.0.1:9/./first?_vercel_share=first-secret")));
        QVERIFY(launch(QStringLiteral("http://user:password@127.0.0.1:9/second?_vercel_share=second-secret#part")));
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("The assistant window is open at"), 30000);
        output += first.readAll();
        QVERIFY2(output.contains("The assistant window is open at http://127.0.0.1:9/first; close it to open "
                                 "http://127.0.0.1:9/second."),
                 output.constData());
        QCOMPARE(output.count("Assistant window opened"), 1);
        // Hand-overs are taken in turn: the one before had its answer, and it said nothing.
        QCOMPARE(output.count("The assistant window is open at"), 1);
        QVERIFY2(!output.contains("secret") && !output.contains("password"), output.constData());

        first.terminate();
        if (!first.waitForFinished(20000)) {
            first.kill();
            first.waitForFinished(5000);
            QFAIL("the first instance did not quit on SIGTERM");
        }
        QCOMPARE(first.exitCode(), 0);
    }

    // Qt reads options of its own (-reverse, -stylesheet=..., -platformpluginpath) from the
    // arguments: a file whose name looks like one, named after "--" or existing where the
    // launch starts, opens as a file and never reaches Qt.
    void fileNamesNeverBecomeQtOptions()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        QTemporaryDir docs;
        for (const char *name : {"-reverse", "-stylesheet=evil.qss", "evil.qss"}) {
            QFile file(docs.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(name) == "evil.qss" ? "* { background: red; }\n" : "sequenceDiagram\n  A->>B: hi\n");
        }
        QProcess app;
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.setWorkingDirectory(docs.path());
        // The first an existing file before "--", the second after it.
        app.start(appPath(), {QStringLiteral("-stylesheet=evil.qss"), QStringLiteral("--"), QStringLiteral("-reverse")});
        QVERIFY(app.waitForStarted());
        QByteArray output;
        const auto opened = [&](const QString &name) {
            const QByteArray path = docs.filePath(name).toUtf8();
            return output.contains("Opening file handed to the application: " + path)
                   || output.contains("Waits for the open dialog or the step under way: A file handed to the application: " + path);
        };
        QTRY_VERIFY2_WITH_TIMEOUT((output += app.readAll(), opened(QStringLiteral("-reverse"))), output.constData(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT((output += app.readAll(), opened(QStringLiteral("-stylesheet=evil.qss"))),
                                  output.constData(), 30000);
        QVERIFY2(!output.contains("does not know the option"), output.constData());
        app.terminate();
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished(5000);
            QFAIL("the application did not quit on SIGTERM");
        }
    }

    // A launch with another runtime folder (so another socket) but the same cache and settings
    // finds the running instance through the cache: it hands its file over and ends, and never
    // runs beside it on the same recovery copies and notes of unfinished saves.
    void aLaunchWithAnotherRuntimeFolderFindsTheInstanceOfItsCache()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        QTemporaryDir docs;
        const QString document = docs.filePath(QStringLiteral("same cache.msd"));
        QFile f(document);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("sequenceDiagram\n  A->>B: hi\n");
        f.close();

        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(appPath(), {});
        QVERIFY(first.waitForStarted());
        const auto stop = qScopeGuard([&first] {
            first.terminate();
            if (!first.waitForFinished(20000)) {
                first.kill();
                first.waitForFinished(5000);
            }
        });
        QByteArray firstOutput;
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("applicationDidFinishLaunching called"), 30000);

        QTemporaryDir otherRuntime; // made private (0700), as a runtime folder is
        QVERIFY(otherRuntime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setProcessEnvironment(environment);
        second.start(appPath(), {document});
        const bool ended = second.waitForFinished(60000);
        const QByteArray secondOutput = second.readAll();
        if (!ended) {
            second.kill();
            second.waitForFinished(5000);
        }
        QVERIFY2(ended, secondOutput.constData());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(secondOutput.contains("Another instance detected during launch"), secondOutput.constData());
        QVERIFY(!secondOutput.contains("applicationDidFinishLaunching"));
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll())
                                     .contains(("Opening file handed to the application: " + document).toUtf8()),
                                 30000);
    }

    // Two real launches of the application.
    void aSecondLaunchHandsOverAndExits()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        QTemporaryDir docs;
        const QString document = docs.filePath(QStringLiteral("handed over.msd"));
        QFile f(document);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("sequenceDiagram\n  A->>B: hi\n");
        f.close();

        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(appPath(), {});
        QVERIFY(first.waitForStarted());
        QByteArray firstOutput;
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("this is the first instance"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("applicationDidFinishLaunching called"), 30000);

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setWorkingDirectory(docs.path());
        // A relative file name: the running instance gets the absolute path.
        second.start(appPath(), {QStringLiteral("handed over.msd"), QStringLiteral("orvinta://auth?jwt=secret-token&email=a%40b.c")});
        QVERIFY(second.waitForFinished(30000));
        const QByteArray secondOutput = second.readAll();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(secondOutput.contains("Another instance detected during launch"), secondOutput.constData());
        // It ended before any launch step of its own.
        QVERIFY(!secondOutput.contains("applicationDidFinishLaunching"));

        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("DeepLinkManager received URL"), 20000);
        firstOutput += first.readAll();
        QVERIFY2(firstOutput.contains("Hand-over received: 1 files, 1 links"), firstOutput.constData());
        QVERIFY2(firstOutput.contains(("Opening file handed to the application: " + document).toUtf8()),
                 firstOutput.constData());
        QVERIFY2(!firstOutput.contains("secret-token"), "a sign-in token reached the log");

        // Files whose names look like links or options open; what is not understood is said.
        for (const char *name : {"design:login.msd", "-dash.msd"}) {
            QFile file(docs.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("sequenceDiagram\n  A->>B: hi\n");
        }
        QProcess odd;
        odd.setWorkingDirectory(docs.path());
        odd.start(appPath(), {QStringLiteral("design:login.msd"), QStringLiteral("-dash.msd"), QStringLiteral("-zz"),
                              QStringLiteral("nothere:at-all"), QStringLiteral("orvinta://nowhere/x?key=secret-value")});
        QVERIFY(odd.waitForFinished(30000));
        QCOMPARE(odd.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("does not know the option “-zz”"), 20000);
        firstOutput += first.readAll();
        // (The sign-in link handed over before may still hold a dialog: the files then wait for it.)
        for (const QString &name : {QStringLiteral("design:login.msd"), QStringLiteral("-dash.msd")})
            QVERIFY2(firstOutput.contains(("Opening file handed to the application: " + docs.filePath(name)).toUtf8())
                         || firstOutput.contains(("Waits for the open dialog or the step under way: A file handed to the application: " + docs.filePath(name)).toUtf8()),
                     qPrintable(name));
        QVERIFY(firstOutput.contains("does not open links that begin with “nothere:”"));
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("does not know the link “orvinta://nowhere/x”"), 20000);
        QVERIFY2(!firstOutput.contains("secret-value"), firstOutput.constData());

        // A launch without arguments only brings the running window back.
        QProcess third;
        third.start(appPath(), {});
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("applicationShouldHandleReopen called"), 20000);
        QCOMPARE(first.state(), QProcess::Running);

        // Termination by signal quits the ordinary way, through the quit steps.
        first.terminate();
        if (!first.waitForFinished(20000)) {
            first.kill();
            first.waitForFinished(5000);
            QFAIL("the first instance did not quit on SIGTERM");
        }
        firstOutput += first.readAll();
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(firstOutput.contains("Application will terminate"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
