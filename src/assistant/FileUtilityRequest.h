#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>

class WebView;

// One request of the assistant page's file interface (`window.fileUtilityAPI`): the page that
// sent it, its id and its body. It is answered once, in that page, through
// `window.fileUtilityAPI.onResponse(requestId, response)`; a page that has gone gets nothing.
struct FileUtilityRequest
{
    QPointer<WebView> sender;
    QString id;
    QJsonObject body;
    // False for a change the page sent without asking for an answer (code for the editor): its
    // refusal goes to `refused` instead (the window says it).
    bool answered = true;
    std::function<void(const QString &error)> refused = {};

    // The page that asked has gone: nothing done for it is wanted any more.
    bool senderGone() const { return answered && !sender; }

    void reply(const QJsonObject &response) const;
    void replySuccess() const;
    void replyError(const QString &error) const;
};
