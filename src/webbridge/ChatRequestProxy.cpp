#include "webbridge/ChatRequestProxy.h"

#include "platform/ConsoleLog.h"
#include "platform/WebView.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

ChatRequestProxy::ChatRequestProxy(const QUrl &chatEndpoint, QObject *parent)
    : QObject(parent), m_endpoint(chatEndpoint), m_network(new QNetworkAccessManager(this))
{
}

bool ChatRequestProxy::isAllowed(const QUrl &url) const
{
    const auto defaultPort = [](const QUrl &u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1);
    };
    return url.isValid() && m_endpoint.isValid() && url.userInfo().isEmpty()
           && url.scheme() == m_endpoint.scheme() && url.host() == m_endpoint.host()
           && defaultPort(url) == defaultPort(m_endpoint)
           && url.path(QUrl::FullyDecoded) == m_endpoint.path(QUrl::FullyDecoded);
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
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        send(sender, {{QStringLiteral("requestId"), requestId}, {QStringLiteral("error"), QStringLiteral("Invalid URL")}});
        return;
    }
    if (!isAllowed(url)) {
        consoleLog(QStringLiteral("⚠️ API proxy refused a request to another address than the chat endpoint - Test Name"));
        send(sender, {{QStringLiteral("requestId"), requestId},
                      {QStringLiteral("error"), QStringLiteral("Only the chat endpoint can be reached")}});
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    // A redirect may not carry the request to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    bool hasContentType = false;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
        hasContentType = hasContentType || it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
    }
    QByteArray payload;
    const bool hasBody = bodyValue.isString();
    if (hasBody) {
        payload = bodyValue.toString().toUtf8();
        if (!hasContentType)
            request.setRawHeader("Content-Type", "application/json");
    }
    QNetworkReply *reply = m_network->sendCustomRequest(request, method.toUtf8(), payload);
    QPointer<ChatRequestProxy> self(this);
    QPointer<WebView> target(sender);
    connect(reply, &QNetworkReply::finished, this, [self, target, reply, requestId]() {
        reply->deleteLater();
        if (!self)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            // No HTTP answer at all: a transport error.
            const QString error = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                           : QStringLiteral("Invalid response");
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
