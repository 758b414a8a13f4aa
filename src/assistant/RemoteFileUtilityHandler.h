#pragma once

#include "assistant/AssistantHost.h"
#include "assistant/FileUtilityRequest.h"
#include "assistant/ProposalReview.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/PageFileRequests.h"

class PageRequestAllowance;

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

// The native side of the assistant page's file interface (`window.fileUtilityAPI`): lists the
// folder tree's files, answers the requests both pages share (reading, creating and selecting a
// file, the file shown) through `PageFileRequests`, and hands the proposed changes and their
// saving to `ProposalReview`. Only the diagram documents the application knows are
// reachable (PageFileGate), whether a request names the file or implies it. Each
// request is answered once, in the page that sent it. Main thread only.
class RemoteFileUtilityHandler
{
public:
    // A listing is charged to `allowance`, when given, for the files it looked at, and a request
    // for a file made or opened.
    RemoteFileUtilityHandler(QPointer<AssistantHost> host, WebViewBinding indexWebView, const QString &documentsFolder,
                             PageRequestAllowance *allowance = nullptr);

    void handle(WebView *sender, const QJsonValue &body);
    // Whether the request `body` may make a file or open one, so that the file shown changes
    // (createNewFile, selectFileAndShowCodeEditor): the allowance charges it for each it does.
    static bool changesFiles(const QJsonValue &body);

    ProposalReview &review() { return m_review; }

    // The folder new files go into.
    QString documentsFolder() const;

private:
    using Request = FileUtilityRequest;

    // The file requests both pages answer alike, over the application as it is now.
    PageFileRequests files() const;
    // The file `target` names, or none once the request is answered with its refusal.
    std::optional<PassedFile> take(const Request &request, const PageFileRequests::Target &target) const;

    // Answers the text of `file` as a proposal is to be made against it.
    void replyWithText(const Request &request, const PassedFile &file, bool withFileInfo);
    void getFileList(const Request &request);
    void setFileContent(const Request &request);
    void createNewFile(const Request &request);
    void selectFileAndShowCodeEditor(const Request &request);
    // The answer of a request that goes on to make or open a file. The allowance is charged for
    // the file as the page asks, not when its turn comes: while a question or a dialog holds the
    // line of openings, every request of a flood would otherwise be taken before the first was
    // charged. A request that made or opened nothing is given the charge back.
    PageFileRequests::Answer answerFileChange(const Request &request);

    QPointer<AssistantHost> m_host;
    QString m_documentsFolder;
    ProposalReview m_review;
    PageRequestAllowance *m_allowance;
    // Gone with this handler, and so with the allowance it was handed: an answer that comes
    // later gives no charge back then.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
