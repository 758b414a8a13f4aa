#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class WebView;

// Performs the chat page's requests to the chat endpoint natively (the page's fetch of that
// endpoint is replaced by a script that posts `apiProxyHandler` messages) and answers the page
// through window.handleAPIProxyResponse. It relays only to the one endpoint it was given; any
// other address is refused. Nothing is added to a request: what the page sends goes out.
class ChatRequestProxy : public QObject
{
    Q_OBJECT
public:
    ChatRequestProxy(const QUrl &chatEndpoint, QObject *parent = nullptr);

    QUrl chatEndpoint() const { return m_endpoint; }
    void handleMessage(WebView *sender, const QJsonValue &body);
    // True for the endpoint itself (any query); false for every other address.
    bool isAllowed(const QUrl &url) const;

    static QString responseScript(const QJsonObject &reply);

private:
    void send(WebView *sender, const QJsonObject &reply);

    QUrl m_endpoint;
    QNetworkAccessManager *m_network;
};
