#include "fakes/FakeBrowser.h"

#include <QNetworkReply>
#include <QNetworkRequest>

FakeBrowser::FakeBrowser(std::function<void(const QUrl &)> deliver, QObject *parent)
    : QObject(parent), m_deliver(std::move(deliver))
{
}

bool FakeBrowser::open(const QUrl &url)
{
    m_opened << url;
    if (follow)
        load(url, 0);
    return true;
}

void FakeBrowser::load(const QUrl &url, int hops)
{
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        m_deliver(url);
        return;
    }
    if (hops > 10)
        return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, hops]() {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            const QUrl location = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode));
            load(location, hops + 1);
        }
    });
}
