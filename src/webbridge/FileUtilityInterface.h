#pragma once

#include "webbridge/FileRequestHost.h"
#include "webbridge/WebViewBinding.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

class PageFileGate;
struct PassedFile;

// Answers the pages' `fileUtilityAPI` requests: listing and reading files, proposing, saving,
// applying and undoing changes of the current file, creating files and asking the main window
// for a view or a command. Each request is answered once, in the page that sent it, through
// window.fileUtilityAPI.onResponse(requestId, reply).
//
// The requests the assistant page's interface answers too (finding a file, the file shown, its
// text, creating and opening a file) go through `PageFileRequests`, so both pages keep one rule:
// pages reach only the diagram documents the application knows (PageFileGate), named or implied;
// new files are diagram documents created in the documents folder, never over anything there.
// What it needs of the application comes through `host`; without one every request is refused.
class FileUtilityInterface : public QObject
{
    Q_OBJECT
public:
    FileUtilityInterface(FileRequestHost *host, WebViewBinding sidebarWebView, QObject *parent = nullptr);

    void handleMessage(WebView *sender, const QJsonValue &body);

    // The script that hands `reply` to the page's callback of `requestId`.
    static QString replyScript(const QString &requestId, const QJsonObject &reply);
    // Where createNewFile puts new files.
    static QString documentsFolder();

private:
    void reply(WebView *sender, const QString &requestId, const QJsonObject &reply);
    void fail(WebView *sender, const QString &requestId, const QString &error);
    // The answer of a request that ends later (in the line of openings).
    static PageFileRequests::Answer answerLater(WebView *sender, const QString &requestId);

    void getFileList(WebView *sender, const QString &id, const PageFileGate &gate);
    void saveFileChanges(WebView *sender, const QString &id, const PassedFile &file);
    void applyAllChanges(WebView *sender, const QString &id);
    void undoAllChanges(WebView *sender, const QString &id);

    QPointer<FileRequestHost> m_host;
    WebViewBinding m_sidebarWebView;
};
