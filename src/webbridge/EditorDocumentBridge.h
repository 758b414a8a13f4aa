#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class EditorTextMirror;
class PageBridgeHost;

// The editor page's messages about the current document: its modified mark, each edit typed
// (recorded for the current file, kept for the document of an earlier editor session, or the
// untitled document's), the current file asked for once the page has loaded, and the original
// text asked back when a change is rejected. Every decision about the document is the
// application's (through PageBridgeHost); this only reads what the page sent and answers it.
class EditorDocumentBridge : public QObject
{
public:
    // `showInDiagram` hands a text to the diagram page.
    EditorDocumentBridge(PageBridgeHost *host, std::function<void(const QString &)> showInDiagram, QObject *parent);

    void handleFileContentChanged(const QJsonValue &body);
    // An edit: `{content, session}` with the whole text it made, or `{text, session}` naming a
    // text the page posted, taken from `texts`.
    void handleContentChangeMessage(const QJsonValue &body, const EditorTextMirror *texts = nullptr);
    // The page's own Reject: `{content, session}`, the text it put back and the editor session
    // of the review it ended.
    void handleGetOriginalContentMessage(const QJsonValue &body = {});
    // The editor page's own Accept: the text its review shows becomes the file's and is saved.
    void handleAcceptChangesMessage(const QJsonValue &body);
    // The editor page asks for the current file: a text kept for the loading page answers it,
    // else the current file is shown.
    void handleGetCurrentFileRequest();
    // Shows the current file in the editor page: its recovery text, its pending change, its
    // stored original or the file itself.
    void handleGetCurrentFileMessage();

private:
    // An edit typed in editor session `session` (none: the page gave none) that made `text`.
    void handleEdit(std::optional<int> session, const QString &text);

    QPointer<PageBridgeHost> m_host;
    std::function<void(const QString &)> m_showInDiagram;
};
