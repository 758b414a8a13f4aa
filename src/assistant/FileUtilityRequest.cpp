#include "assistant/FileUtilityRequest.h"

#include "platform/WebView.h"
#include "webbridge/FileUtilityInterface.h"
#include "webbridge/PageFileRequests.h"

// The same answer script as the editor page's file interface: the request id and every text go
// in as JSON, never spliced between quotes.
void FileUtilityRequest::reply(const QJsonObject &response) const
{
    if (!answered || !sender)
        return;
    sender->evaluateJavaScript(FileUtilityInterface::replyScript(id, response));
}

void FileUtilityRequest::replySuccess() const
{
    reply({{QStringLiteral("success"), true}});
}

void FileUtilityRequest::replyError(const QString &error) const
{
    if (!answered && refused)
        refused(error);
    reply(PageFileRequests::failure(error));
}
