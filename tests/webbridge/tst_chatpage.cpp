// The chat page, served over app://, sends a message through the native request proxy to a
// loopback chat endpoint and shows the answer; the proxy relays only the plain chat request (a
// POST to that endpoint with a few header fields), which the loopback server records.

#include "PageTestSupport.h"
#include "webbridge/ChatRequestProxy.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace PageTest;

class ChatPageTest : public QObject
{
    Q_OBJECT

    QHttpServer m_server;
    quint16 m_port = 0;
    QPointer<WebView> m_index, m_sidebar;
    LocalHTMLWebView *m_chat = nullptr;
    QList<QPair<QByteArray, QByteArray>> m_lastHeaders;
    QByteArray m_lastMethod;
    QString m_lastTarget;
    int m_requests = 0;
    int m_otherRequests = 0;

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/api/chat").arg(m_port); }

    // Posts a proxy message from the page and answers the reply the page receives.
    QVariantMap relay(const QString &message)
    {
        const ScriptResult posted = evaluate(m_chat, QStringLiteral("window.__answers = [];"
                                                                    "window.handleAPIProxyResponse = r => window.__answers.push(r);"
                                                                    "window.webkit.messageHandlers.apiProxyHandler.postMessage(")
                                                         + message + QStringLiteral(");"));
        if (!posted.ok)
            return {{QStringLiteral("postFailed"), posted.error}};
        QDeadlineTimer deadline(10000);
        while (value(m_chat, QStringLiteral("window.__answers.length")).toInt() == 0 && !deadline.hasExpired())
            QTest::qWait(10);
        return value(m_chat, QStringLiteral("window.__answers[0]")).toMap();
    }

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/api/chat"), [this](const QHttpServerRequest &request) {
            ++m_requests;
            m_lastHeaders = request.headers();
            m_lastMethod = request.method() == QHttpServerRequest::Method::Post ? "POST" : "OTHER";
            m_lastTarget = request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            const QString last = messages.isEmpty() ? QString()
                                                    : messages.last().toObject().value(QStringLiteral("content")).toString();
            if (last == QLatin1String("fail"))
                return QHttpServerResponse("text/plain", "server broke", QHttpServerResponse::StatusCode::InternalServerError);
            if (last == QLatin1String("huge"))
                return QHttpServerResponse("text/plain", QByteArray(9 << 20, 'x'));
            if (last == QLatin1String("bytes"))
                return QHttpServerResponse("text/plain", QByteArray("\xff\xfe\xfd"));
            if (last == QLatin1String("cookie")) {
                QHttpServerResponse answer("text/plain", "kept?");
                answer.addHeader("Set-Cookie", "a=b; Path=/");
                return answer;
            }
            if (last == QLatin1String("elsewhere") || last == QLatin1String("again")) {
                QHttpServerResponse answer("text/plain", "moved", QHttpServerResponse::StatusCode::TemporaryRedirect);
                answer.addHeader("Location", last == QLatin1String("again") ? "/api/chat" : "/api/other?x=1");
                return answer;
            }
            return QHttpServerResponse(QJsonObject{{QStringLiteral("reply"), QStringLiteral("Echo: ") + last}});
        });
        m_server.route(QStringLiteral("/api/other"), [this]() {
            ++m_otherRequests;
            return QHttpServerResponse("other");
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);

        m_chat = new LocalHTMLWebView(nullptr, QStringLiteral("index"), QStringLiteral("WebContent/chat"), WebViewBinding::to(&m_index),
                                      WebViewBinding::to(&m_index), WebViewBinding::to(&m_sidebar));
        m_chat->setChatEndpoint(QUrl(endpoint()));
        m_chat->resize(500, 600);
        m_chat->show();
        QTRY_VERIFY_WITH_TIMEOUT(value(m_chat, QStringLiteral("window.apiProxyInjected === true")).toBool(), 20000);
        QCOMPARE(m_chat->url().scheme(), QStringLiteral("app"));
    }

    void cleanupTestCase() { delete m_chat; }

    void userSendsAMessageAndSeesTheAnswer()
    {
        QVERIFY(evaluate(m_chat, QStringLiteral("document.getElementById('input').value = 'Hello <b>there</b>';"
                                                "document.getElementById('send').click();")).ok);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_chat, QStringLiteral("document.querySelectorAll('#messages li.assistant').length")).toInt() == 1, 30000);
        QCOMPARE(value(m_chat, QStringLiteral("document.querySelector('#messages li.assistant').textContent")).toString(),
                 QStringLiteral("Echo: Hello <b>there</b>"));
        // Text stays text.
        QCOMPARE(value(m_chat, QStringLiteral("document.querySelectorAll('#messages b').length")).toInt(), 0);

        QVERIFY(evaluate(m_chat, QStringLiteral("document.getElementById('input').value = 'fail';"
                                                "document.getElementById('send').click();")).ok);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_chat, QStringLiteral("document.querySelectorAll('#messages li.error').length")).toInt() == 1, 30000);
        QVERIFY(value(m_chat, QStringLiteral("document.querySelector('#messages li.error').textContent")).toString().contains(QLatin1String("500")));
    }

    void relaysWhatThePageSends()
    {
        QVariantMap r = relay(QStringLiteral("{requestId: '7', url: ") + jsonLiteral(endpoint())
                              + QStringLiteral(", body: '{\"messages\":[{\"role\":\"user\",\"content\":\"hi\"}]}'}"));
        QCOMPARE(r.value(QStringLiteral("requestId")).toString(), QStringLiteral("7"));
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(QJsonDocument::fromJson(r.value(QStringLiteral("body")).toByteArray()).object().value(QStringLiteral("reply")).toString(),
                 QStringLiteral("Echo: hi"));
        const auto header = [this](const QByteArray &name) {
            for (const auto &[key, value] : m_lastHeaders)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return QByteArray();
        };
        QCOMPARE(m_lastMethod, QByteArray("POST")); // POST by default
        QCOMPARE(header("Content-Type"), QByteArray("application/json"));

        r = relay(QStringLiteral("{requestId: '8', url: ") + jsonLiteral(endpoint())
                  + QStringLiteral(", method: 'post', headers: {'content-type': 'text/plain', 'Accept': 'text/x-page'}, body: 'x'}"));
        QCOMPARE(m_lastMethod, QByteArray("POST"));
        QCOMPARE(header("Content-Type"), QByteArray("text/plain"));
        QCOMPARE(header("Accept"), QByteArray("text/x-page"));

        // One header value that is not text: no page headers at all.
        relay(QStringLiteral("{requestId: '9', url: ") + jsonLiteral(endpoint())
              + QStringLiteral(", headers: {'Accept': 'text/x-page', 'X-Count': 3}, body: 'x'}"));
        QVERIFY(header("Accept") != QByteArray("text/x-page"));

        // A path that normalises to the endpoint's goes out as the endpoint itself.
        r = relay(QStringLiteral("{requestId: '12', url: ") + jsonLiteral(QStringLiteral("http://127.0.0.1:%1/api/x/../chat").arg(m_port))
                  + QStringLiteral(", body: '{\"messages\":[]}'}"));
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(m_lastTarget, QStringLiteral("/api/chat"));

        r = relay(QStringLiteral("{requestId: '10', url: ") + jsonLiteral(endpoint())
                  + QStringLiteral(", body: '{\"messages\":[{\"role\":\"user\",\"content\":\"fail\"}]}'}"));
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 500);
        QCOMPARE(r.value(QStringLiteral("body")).toString(), QStringLiteral("server broke"));

        r = relay(QStringLiteral("{requestId: '11', url: ") + jsonLiteral(endpoint())
                  + QStringLiteral(", body: '{\"messages\":[{\"role\":\"user\",\"content\":\"bytes\"}]}'}"));
        QCOMPARE(r.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(r.value(QStringLiteral("body")).toString(), QString());
    }

    void refusesEverythingButTheChatEndpoint_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
        QTest::newRow("other path") << base + QStringLiteral("/api/other") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("path below") << base + QStringLiteral("/api/chat/../other") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("other port") << QStringLiteral("http://127.0.0.1:1/api/chat") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("other host") << QStringLiteral("http://localhost:%1/api/chat").arg(m_port)
                                    << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("query") << endpoint() + QStringLiteral("?to=/admin") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("empty query") << endpoint() + QStringLiteral("?") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("fragment") << endpoint() + QStringLiteral("#x") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("trailing slash") << endpoint() + QStringLiteral("/") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("encoded slash") << base + QStringLiteral("/api%2Fchat") << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("user info") << QStringLiteral("http://u:p@127.0.0.1:%1/api/chat").arg(m_port)
                                   << QStringLiteral("Only the chat endpoint can be reached");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QStringLiteral("Invalid URL");
        QTest::newRow("not a URL") << QStringLiteral("http://exa mple.com/api/chat") << QStringLiteral("Invalid URL");
    }

    void refusesEverythingButTheChatEndpoint()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        const int before = m_requests;
        const QVariantMap r = relay(QStringLiteral("{requestId: 'r', url: ") + jsonLiteral(url) + QStringLiteral(", body: 'x'}"));
        QCOMPARE(r.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(m_requests, before);
    }

    // Only the method and header fields the chat page uses go out; everything else is answered
    // with an error and the server sees no request at all.
    void refusesWhatThePageMayNotChange_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("error");
        const QString method = QStringLiteral("Only POST requests can be sent");
        const QString name = QStringLiteral("The header field is not allowed");
        const QString value = QStringLiteral("The header value is not allowed");
        QTest::newRow("GET") << QStringLiteral("method: 'GET'") << method;
        QTest::newRow("DELETE") << QStringLiteral("method: 'DELETE'") << method;
        QTest::newRow("method with CRLF") << QStringLiteral("method: 'POST /admin HTTP/1.1\\r\\nX: y'") << method;
        QTest::newRow("empty method") << QStringLiteral("method: ''") << method;
        for (const char *field : {"Host", "host", "Content-Length", "Transfer-Encoding", "Connection", "Cookie", "Authorization", "X-Page"})
            QTest::newRow(field) << QStringLiteral("headers: {'%1': '1'}").arg(QLatin1String(field)) << name;
        QTest::newRow("CRLF in value") << QStringLiteral("headers: {'Content-Type': 'text/plain\\r\\nHost: evil'}") << value;
        QTest::newRow("LF in value") << QStringLiteral("headers: {'Accept': 'a\\nb'}") << value;
        QTest::newRow("NUL in value") << QStringLiteral("headers: {'Accept': 'a\\u0000b'}") << value;
        QTest::newRow("tab in value") << QStringLiteral("headers: {'Accept': 'a\\tb'}") << value;
        QTest::newRow("U+2028 in value") << QStringLiteral("headers: {'Accept': 'a\\u2028b'}") << value;
        QTest::newRow("DEL in value") << QStringLiteral("headers: {'Accept': 'a\\u007fb'}") << value;
    }

    void refusesWhatThePageMayNotChange()
    {
        QFETCH(QString, fields);
        QFETCH(QString, error);
        const int before = m_requests;
        const QVariantMap r = relay(QStringLiteral("{requestId: 'm', url: ") + jsonLiteral(endpoint()) + QStringLiteral(", ")
                                    + fields + QStringLiteral(", body: 'x'}"));
        QCOMPARE(r.value(QStringLiteral("requestId")).toString(), QStringLiteral("m"));
        QCOMPARE(r.value(QStringLiteral("error")).toString(), error);
        QVERIFY(!r.contains(QStringLiteral("status")));
        QCOMPARE(m_requests, before);
    }

    // The relay carries a chat's worth each way: a larger request never leaves, a larger answer
    // is not handed to the page.
    void relaysNothingOversized()
    {
        const int before = m_requests;
        QVariantMap r = relay(QStringLiteral("{requestId: 'big', url: ") + jsonLiteral(endpoint())
                              + QStringLiteral(", body: 'x'.repeat(2 * 1024 * 1024)}"));
        QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("The request is too large"));
        QCOMPARE(m_requests, before);
        r = relay(QStringLiteral("{requestId: 'huge', url: ") + jsonLiteral(endpoint())
                  + QStringLiteral(", body: '{\"messages\":[{\"role\":\"user\",\"content\":\"huge\"}]}'}"));
        QCOMPARE(r.value(QStringLiteral("requestId")).toString(), QStringLiteral("huge"));
        QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("The answer is too large"));
        QVERIFY(!r.contains(QStringLiteral("body")));
    }

    // What goes out is what the page sent, to the endpoint alone: no cookie an answer set, and
    // a redirect is the page's answer, never a further request (to another path, or in a loop).
    void addsNothingAndFollowsNothing()
    {
        const auto ask = [this](const QString &content) {
            return relay(QStringLiteral("{requestId: 'c', url: ") + jsonLiteral(endpoint())
                         + QStringLiteral(", body: '{\"messages\":[{\"role\":\"user\",\"content\":\"%1\"}]}'}").arg(content));
        };
        QCOMPARE(ask(QStringLiteral("cookie")).value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(ask(QStringLiteral("hi")).value(QStringLiteral("status")).toInt(), 200);
        for (const auto &[name, value] : std::as_const(m_lastHeaders))
            QVERIFY2(name.compare("Cookie", Qt::CaseInsensitive) != 0, value.constData());

        for (const QString content : {QStringLiteral("elsewhere"), QStringLiteral("again")}) {
            const int before = m_requests;
            const QVariantMap r = ask(content);
            QCOMPARE(r.value(QStringLiteral("status")).toInt(), 307);
            QCOMPARE(m_requests, before + 1);
            QCOMPARE(m_otherRequests, 0);
        }
    }

    void messageWithoutIdIsDropped()
    {
        QVERIFY(evaluate(m_chat, QStringLiteral("window.__answers = [];"
                                                "window.webkit.messageHandlers.apiProxyHandler.postMessage({url: ")
                                     + jsonLiteral(endpoint()) + QStringLiteral(", body: 'x'});")).ok);
        QTest::qWait(500);
        QCOMPARE(value(m_chat, QStringLiteral("window.__answers.length")).toInt(), 0);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(ChatPageTest)
#include "tst_chatpage.moc"
