#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

class NetworkRequests;
class WebView;

// Performs the chat page's requests to the chat endpoint natively (the page's fetch of that
// endpoint is replaced by a script that posts `apiProxyHandler` messages) and answers the page
// through window.handleAPIProxyResponse. A page is outside input, so the proxy sends only the
// request the chat page makes: a POST to the one endpoint it was given (the endpoint's own path,
// no query or fragment), with a few plain header fields. Anything else is refused and answered
// with an error. Nothing of its own is added to a request but the default content type: no
// cookie an earlier answer set goes along, and a redirect is not followed (the page gets it as
// the answer).
class ChatRequestProxy : public QObject
{
    Q_OBJECT
public:
    ChatRequestProxy(const QUrl &chatEndpoint, QObject *parent = nullptr);

    QUrl chatEndpoint() const { return m_endpoint; }
    void handleMessage(WebView *sender, const QJsonValue &body);
    // True for the endpoint itself, its path compared after normalisation, with no query, no
    // fragment and no user info; false for every other address.
    bool isAllowed(const QUrl &url) const;
    // Header field names a page may set (compared without regard to case).
    static bool isAllowedHeaderName(const QString &name);
    // False for a value holding a control character (CR, LF, NUL, tab, DEL, C1, U+2028/2029).
    static bool isCleanHeaderValue(const QString &value);

    static QString responseScript(const QJsonObject &reply);

private:
    void send(WebView *sender, const QJsonObject &reply);

    QUrl m_endpoint;
    NetworkRequests *m_network;
};
