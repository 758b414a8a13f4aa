#include "assistant/FileUtilityRequest.h"

#include "platform/WebView.h"
#include "platform/PageLiteral.h"

#include <QJsonDocument>

// The request id and every text go in as JSON, never spliced between quotes.
void FileUtilityRequest::reply(const QJsonObject &response) const
{
    if (!answered || !sender)
        return;
    sender->evaluateJavaScript(
        QStringLiteral("if (typeof window.fileUtilityAPI !== 'undefined' && window.fileUtilityAPI.onResponse) { "
                       "window.fileUtilityAPI.onResponse(")
        + jsonLiteral(id) + QStringLiteral(", ")
        + QString::fromUtf8(QJsonDocument(response).toJson(QJsonDocument::Compact)) + QStringLiteral("); }"));
}

void FileUtilityRequest::replySuccess() const
{
    reply({{QStringLiteral("success"), true}});
}

void FileUtilityRequest::replyError(const QString &error) const
{
    reply({{QStringLiteral("success"), false}, {QStringLiteral("error"), error}});
}
