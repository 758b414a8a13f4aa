#include "webbridge/ChatRequestProxy.h"

#include "platform/NetworkRequests.h"
#include "platform/ConsoleLog.h"
#include "platform/WebView.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QStringList>

namespace {
// What the relay carries at most each way: a chat request and its answer are text of a few pages.
constexpr qsizetype kMaxRequestChars = 1 << 20;
constexpr qint64 kMaxAnswerBytes = 8 << 20;
// The longest a chat request may take in all.
constexpr int kDeadlineMs = 60 * 1000;
} // namespace

ChatRequestProxy::ChatRequestProxy(const QUrl &chatEndpoint, QObject *parent)
    : QObject(parent), m_endpoint(chatEndpoint), m_network(new NetworkRequests(this))
{
}

bool ChatRequestProxy::isAllowed(const QUrl &url) const
{
    const auto defaultPort = [](const QUrl &u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1);
    };
    // The path is compared as it goes on the wire (encoded), after removing "." and ".."
    // segments: "/api/other/../chat" is the endpoint, "/api%2Fchat" and "/api/chat/" are not.
    const auto wirePath = [](const QUrl &u) {
        return u.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    };
    return url.isValid() && m_endpoint.isValid() && url.userInfo().isEmpty() && !url.hasQuery()
           && !url.hasFragment() && url.scheme() == m_endpoint.scheme() && url.host() == m_endpoint.host()
           && defaultPort(url) == defaultPort(m_endpoint) && wirePath(url) == wirePath(m_endpoint);
}

bool ChatRequestProxy::isAllowedHeaderName(const QString &name)
{
    // What the chat page sends, and the plain content negotiation fields. Never Host,
    // Content-Length, Transfer-Encoding, Connection, Cookie or anything that frames the request.
    static const QStringList allowed{QStringLiteral("Content-Type"), QStringLiteral("Accept"),
                                     QStringLiteral("Accept-Language")};
    return allowed.contains(name, Qt::CaseInsensitive);
}

bool ChatRequestProxy::isCleanHeaderValue(const QString &value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

QString ChatRequestProxy::responseScript(const QJsonObject &reply)
{
    return QStringLiteral("    if (typeof window.handleAPIProxyResponse === 'function') {\n"
                          "        window.handleAPIProxyResponse(")
           + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)) + QStringLiteral(");\n    }");
}

void ChatRequestProxy::send(WebView *sender, const QJsonObject &reply)
{
    if (!sender)
        return;
    sender->evaluateJavaScript(responseScript(reply), [](const ScriptResult &r) {
        if (!r.ok)
            consoleLog(QStringLiteral("❌ Error sending API proxy response: ") + r.error + QStringLiteral(" - Test Name"));
    });
}

void ChatRequestProxy::handleMessage(WebView *sender, const QJsonValue &body)
{
    const QJsonObject message = body.toObject();
    const QJsonValue idValue = message.value(QStringLiteral("requestId"));
    const QJsonValue urlValue = message.value(QStringLiteral("url"));
    if (!sender || !body.isObject() || !idValue.isString() || !urlValue.isString())
        return;
    const QString requestId = idValue.toString();
    const QJsonValue methodValue = message.value(QStringLiteral("method"));
    const QString method = methodValue.isString() ? methodValue.toString() : QStringLiteral("POST");
    const QJsonValue bodyValue = message.value(QStringLiteral("body"));
    QJsonObject headers = message.value(QStringLiteral("headers")).toObject();
    for (const QJsonValue &v : headers)
        if (!v.isString()) {
            headers = {};
            break;
        }

    const QUrl url(urlValue.toString(), QUrl::StrictMode);
    const auto refuse = [&](const QString &error, const QString &why) {
        consoleLog(QStringLiteral("⚠️ API proxy refused a request: ") + why + QStringLiteral(" - Test Name"));
        send(sender, {{QStringLiteral("requestId"), requestId}, {QStringLiteral("error"), error}});
    };
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        send(sender, {{QStringLiteral("requestId"), requestId}, {QStringLiteral("error"), QStringLiteral("Invalid URL")}});
        return;
    }
    if (!isAllowed(url)) {
        refuse(QStringLiteral("Only the chat endpoint can be reached"), QStringLiteral("another address than the chat endpoint"));
        return;
    }
    if (method.compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0) {
        refuse(QStringLiteral("Only POST requests can be sent"), QStringLiteral("a method other than POST"));
        return;
    }
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (!isAllowedHeaderName(it.key())) {
            refuse(QStringLiteral("The header field is not allowed"), QStringLiteral("a header field that is not allowed"));
            return;
        }
        if (!isCleanHeaderValue(it.value().toString())) {
            refuse(QStringLiteral("The header value is not allowed"), QStringLiteral("a header value with a control character"));
            return;
        }
    }

    if (bodyValue.isString() && bodyValue.toString().size() > kMaxRequestChars) {
        refuse(QStringLiteral("The request is too large"), QStringLiteral("a body larger than the relay carries"));
        return;
    }

    // The request goes to the endpoint itself, never to the page's spelling of it.
    QNetworkRequest request(m_endpoint);
    bool hasContentType = false;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        request.setRawHeader(it.key().toLatin1(), it.value().toString().toUtf8());
        hasContentType = hasContentType || it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
    }
    QByteArray payload;
    const bool hasBody = bodyValue.isString();
    if (hasBody) {
        payload = bodyValue.toString().toUtf8();
        if (!hasContentType)
            request.setRawHeader("Content-Type", "application/json");
    }
    // What the page sent is what goes out, to the endpoint only: a redirect is answered to the
    // page as it came (never followed to another path or query, nor round in a loop), and no
    // cookie an answer set, nor a login an answer asked for, goes with a later request. An
    // answer larger than a chat answer can be is not relayed, nor held in memory.
    QNetworkReply *reply = m_network->post(request, payload, {kMaxAnswerBytes, kDeadlineMs, 0, true});
    QPointer<ChatRequestProxy> self(this);
    QPointer<WebView> target(sender);
    connect(reply, &QNetworkReply::finished, this, [self, target, reply, requestId]() {
        reply->deleteLater();
        if (!self)
            return;
        const NetworkAnswer answer = NetworkAnswer::of(reply);
        if (answer.kind() == NetworkAnswer::Kind::tooLarge) {
            consoleLog(QStringLiteral("⚠️ API proxy dropped an answer larger than it relays - Test Name"));
            self->send(target, {{QStringLiteral("requestId"), requestId},
                                {QStringLiteral("error"), QStringLiteral("The answer is too large")}});
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A redirect goes to the page as it came; anything else but a whole answer is an error.
        if (!answer.isAnswer() && answer.kind() != NetworkAnswer::Kind::redirected) {
            const QString error = answer.kind() == NetworkAnswer::Kind::noAnswer && reply->error() != QNetworkReply::NoError
                                      ? reply->errorString()
                                      : answer.failureText();
            self->send(target, {{QStringLiteral("requestId"), requestId}, {QStringLiteral("error"), error}});
            return;
        }
        QJsonObject headers;
        for (const auto &[name, value] : reply->rawHeaderPairs())
            headers.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(reply->readAll());
        if (decoder.hasError())
            text.clear();
        self->send(target, {{QStringLiteral("requestId"), requestId},
                            {QStringLiteral("status"), status.toInt()},
                            {QStringLiteral("headers"), headers},
                            {QStringLiteral("body"), text}});
    });
}
