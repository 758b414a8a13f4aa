#pragma once

// Serves the assistant test page on 127.0.0.1 (an ephemeral port) and remembers the requests it
// got, so tests see the cookies and addresses the application sent.

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QList>
#include <QUrl>

class AssistantPageServer
{
public:
    struct Seen
    {
        QString path;
        QByteArray cookie;
    };

    // `pageFile` is the page served at "/" and "/second".
    explicit AssistantPageServer(const QString &pageFile)
    {
        QFile file(pageFile);
        if (file.open(QIODevice::ReadOnly))
            m_page = file.readAll();
        auto serve = [this](const QHttpServerRequest &request) {
            m_seen.append({request.url().path(), request.value("Cookie")});
            return QHttpServerResponse("text/html; charset=utf-8", m_page);
        };
        m_server.route("/", serve);
        m_server.route("/second", serve);
        // Sends the browser to the address given with setRedirect.
        m_server.route("/leave", [this](const QHttpServerRequest &request) {
            m_seen.append({request.url().path(), request.value("Cookie")});
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.setHeader("Location", m_redirect.toEncoded());
            return response;
        });
        // A page that tells its parent whether it can reach the application's bridge.
        m_server.route("/probe", [this](const QHttpServerRequest &request) {
            m_seen.append({request.url().path(), request.value("Cookie")});
            return QHttpServerResponse(
                "text/html; charset=utf-8",
                QByteArray("<script>window.parent.postMessage({ probe: true, transport: typeof qt !== 'undefined'"
                           " && !!qt.webChannelTransport, handlers: !!(window.webkit && window.webkit.messageHandlers) },"
                           " '*');</script>"));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_port != 0; }
    QUrl url(const QString &path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }
    const QList<Seen> &seen() const { return m_seen; }
    void setRedirect(const QUrl &target) { m_redirect = target; }

private:
    QHttpServer m_server;
    QByteArray m_page;
    quint16 m_port = 0;
    QList<Seen> m_seen;
    QUrl m_redirect;
};
