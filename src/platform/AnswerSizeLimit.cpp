#include "platform/AnswerSizeLimit.h"

#include <QLocale>
#include <QNetworkReply>

namespace {
const char *const exceededProperty = "answerSizeLimitExceeded";

void cutOff(QNetworkReply *reply)
{
    if (reply->property(exceededProperty).toBool())
        return;
    reply->setProperty(exceededProperty, true);
    reply->abort();
}
} // namespace

void AnswerSizeLimit::apply(QNetworkReply *reply, qint64 maxBytes)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes]() {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > maxBytes)
            cutOff(reply);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            cutOff(reply);
    });
}

bool AnswerSizeLimit::exceeded(const QNetworkReply *reply)
{
    return reply->property(exceededProperty).toBool();
}

QString AnswerSizeLimit::text(qint64 maxBytes)
{
    return QStringLiteral("The server's answer was too large (more than ")
           + QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat) + QStringLiteral(").");
}
