#include "webbridge/SchemeReply.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

void replyToSchemeRequest(QWebEngineUrlRequestJob *job, int status, const QByteArray &mimeType,
                          const QByteArray &body)
{
    switch (status) {
    case 200: {
        auto *buffer = new QBuffer(job);
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mimeType, buffer);
        return;
    }
    case 400:
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    case 403:
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    case 404:
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    default:
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
}
