#include "platform/NetworkFailureText.h"

#include <QNetworkReply>

bool NetworkFailureText::closedWithoutAnswer(const QNetworkReply *reply)
{
    // A closed connection makes the network layer send the request again; a body that cannot be
    // sent twice turns that into ContentReSendError.
    return reply->error() == QNetworkReply::RemoteHostClosedError
           || reply->error() == QNetworkReply::ContentReSendError;
}

bool NetworkFailureText::neverSent(const QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

QString NetworkFailureText::of(const QNetworkReply *reply)
{
    return closedWithoutAnswer(reply) ? closedWithoutAnswerText : reply->errorString();
}
