#pragma once

#include "webbridge/LocalHTMLWebView.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>

class AppDelegate;
class KnownFiles;

// The native side of the assistant page's file interface (`window.fileUtilityAPI`): lists,
// reads, changes, saves and creates the files the application knows, applies or undoes the
// proposed changes and selects files. Each request is answered once, in the page that sent it,
// through `window.fileUtilityAPI.onResponse(requestId, response)`. Main thread only.
class RemoteFileUtilityHandler
{
public:
    RemoteFileUtilityHandler(WebViewBinding indexWebView, const QString &documentsFolder);

    void handle(WebView *sender, const QJsonValue &body);

    // The review of the last proposed change ended (accepted or rejected).
    void endReview();

    // Tells the user which files an Accept All could not save.
    static void reportAcceptFailures(const QStringList &failed);

    // The folder new files go into.
    QString documentsFolder() const;

private:
    struct Request
    {
        QPointer<WebView> sender;
        QString id;
        QJsonObject body;
    };

    static void reply(const Request &request, const QJsonObject &response);
    static void replySuccess(const Request &request);
    static void replyError(const Request &request, const QString &error);

    KnownFiles knownFiles(AppDelegate *delegate) const;
    std::optional<QString> resolve(const Request &request, AppDelegate *delegate, const QString &pathOrName) const;

    void getFileList(const Request &request, AppDelegate *delegate);
    void getCurrentSelectedFile(const Request &request, AppDelegate *delegate);
    void sendFileContent(const Request &request, AppDelegate *delegate, const QString &pathOrName,
                         bool withFileInfo);
    void setFileContent(const Request &request, AppDelegate *delegate);
    void proposeChange(const Request &request, AppDelegate *delegate, const QString &path, const QString &after,
                       std::optional<QString> before);
    void saveFileChanges(const Request &request, AppDelegate *delegate);
    void createNewFile(const Request &request, AppDelegate *delegate);
    void applyAllChanges(const Request &request, AppDelegate *delegate);
    void undoAllChanges(const Request &request, AppDelegate *delegate);
    void selectFileAndShowCodeEditor(const Request &request, AppDelegate *delegate);
    void hideDiffEditorsAfterSave();

    WebViewBinding m_indexWebView;
    QString m_documentsFolder;
    std::shared_ptr<int> m_reviewGeneration = std::make_shared<int>(0);
};
