#include "platform/AnswerSizeLimit.h"

#include <QLocale>
#include <QNetworkReply>

namespace {
const char *const exceededProperty = "answerSizeLimitExceeded";
const char *const limitProperty = "answerSizeLimit";

void mark(const QNetworkReply *reply)
{
    const_cast<QNetworkReply *>(reply)->setProperty(exceededProperty, true);
}

// What is known of the answer's size so far: its announced length (of the bytes on the wire,
// compressed or not) and what arrived of it, decompressed, and is still unread.
bool tooLarge(const QNetworkReply *reply, qint64 maxBytes)
{
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    return (announced && length > maxBytes) || reply->bytesAvailable() > maxBytes;
}

void cutOff(QNetworkReply *reply)
{
    if (reply->property(exceededProperty).toBool())
        return;
    mark(reply);
    reply->abort();
}
} // namespace

void AnswerSizeLimit::apply(QNetworkReply *reply, qint64 maxBytes)
{
    reply->setProperty(limitProperty, maxBytes);
    const auto check = [reply, maxBytes]() {
        if (!reply->isFinished() && tooLarge(reply, maxBytes))
            cutOff(reply);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    // Each arrival, not the throttled progress: a fast answer is not read much past the limit.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    // Connected before the request's own handler: decided before anything of the answer is read.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply]() { exceeded(reply); });
}

bool AnswerSizeLimit::exceeded(const QNetworkReply *reply)
{
    if (reply->property(exceededProperty).toBool())
        return true;
    const QVariant limit = reply->property(limitProperty);
    // An answer that came whole before a check on the way could cut it off.
    if (!limit.isValid() || !reply->isFinished() || !tooLarge(reply, limit.toLongLong()))
        return false;
    mark(reply);
    return true;
}

QString AnswerSizeLimit::text(qint64 maxBytes)
{
    return QStringLiteral("The server's answer was too large (more than ")
           + QLocale::c().formattedDataSize(maxBytes, 0, QLocale::DataSizeTraditionalFormat) + QStringLiteral(").");
}
