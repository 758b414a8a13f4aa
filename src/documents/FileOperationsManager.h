#pragma once

#include "documents/SavePanelHelper.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "documents/EditorTextSource.h"
#include "documents/FileDiskState.h"
#include "platform/FileIdentity.h"
#include "platform/WebView.h"
#include <functional>
#include <memory>
#include <optional>


class FilePathResolver;
class MSDDocument;
class VirtualFolderManager;
class RecentFilesManager;
class FileModificationTracker;

// New, open, save, save as and export of documents.
class FileOperationsManager : public QObject
{
    Q_OBJECT
public:
    // `editor`: how the editor's text is read as a document's (never without the session check
    // and the keys on their way).
    explicit FileOperationsManager(std::unique_ptr<EditorTextSource> editor, QObject *parent = nullptr);
    ~FileOperationsManager() override;

    QPointer<WebView> sidebarWebView;
    QPointer<WebView> indexWebView;
    VirtualFolderManager *virtualFolderManager = nullptr;
    RecentFilesManager *recentFilesManager = nullptr;
    FileModificationTracker *fileModificationTracker = nullptr;
    FilePathResolver *filePathResolver = nullptr;

    // The text of a new document.
    static const QString newDocumentText;
    static const QString defaultFileName;
    // The save dialog of every road that names a new document (Save As, New, New From
    // Template), proposing `defaultName`.
    static SavePanelHelper::SavePanelConfig documentSaveConfig(const QString &defaultName,
                                                               const std::optional<QString> &currentPath = std::nullopt);

    using PathCompletion = std::function<void(const QString &path, const QString &text)>;
    using SuccessCompletion = std::function<void(bool)>;
    // Told when a save was refused because the editor holds another document's text.
    std::function<void(const QString &path)> onEditorHoldsAnotherFile;

    // The one reader of the editor's text for an act on a document (a save, an accept, the text
    // a proposal is reviewed against, code handed to a page, a share, an export). The page
    // answers once it has handled the keys on their way, with the session it holds; the text is
    // handed on only when that is the session `path` was shown in when the read was asked (for
    // readShownEditorText: the document shown then, whichever it is). None when the editor holds
    // another document by then, or none yet (a page just loaded or loaded again after its
    // process ended), or could not be read: the act then has no editor text to use.
    using EditorTextCompletion = std::function<void(std::optional<QString> text)>;
    void readEditorTextOf(const QString &path, EditorTextCompletion done);
    // True while the editor shows the document at `path`, whatever state its page is in.
    bool editorShows(const QString &path) const;
    // After a save of `path`: the editor holds no text of it but what was written (nothing was
    // typed while the save asked or wrote). Only then does a save mark the file saved.
    bool editorHoldsOnlyWrittenText(const QString &path) const { return m_editor->holdsOnlyWrittenText(path); }
    void readShownEditorText(EditorTextCompletion done);

    // Asks where to put a new document and writes it; `completion` (given the path and the text
    // written) opens it.
    void createNewFile(PathCompletion completion);
    void createNewFileFromTemplate(const QString &text, const QString &fileName, PathCompletion completion);
    // Asks for one file to open; the completion runs only when the user chose one.
    void showOpenPanel(std::function<void(const QString &path)> completion);

    // Writes the editor's current text to `path` (none: reports false). The document, when
    // given, takes the saved text as its own.
    void saveCurrentFile(const std::optional<QString> &path, MSDDocument *document, SuccessCompletion completion);
    void saveEditorText(const QString &path, SuccessCompletion completion);
    // The direct save: atomic UTF-8 write inside the file's access; on success the file gets a
    // bookmark when it has none, its recovery copy goes, and its stored texts are reset. When
    // the file on disk changed (or was replaced) since it was last read or written here, the
    // user is asked first; Cancel writes nothing and reports false. A write a page caused names
    // the file the pages' gate passed (`onlyFile`): it goes into that very file or nowhere
    // (writeOnlyToFile), whatever the path leads to by then and whatever the question's answer.
    void writeContentToFile(const std::optional<QString> &text, const QString &path, SuccessCompletion completion,
                            const std::optional<FileIdentity> &onlyFile = std::nullopt);
    // What a Save As is handed: where it reports, and what it asks on the way.
    struct SaveAsSteps
    {
        // The outcome: the new path with the text written and, under review, the text the
        // editor showed; none when cancelled or failed.
        std::function<void(const std::optional<QString> &path, const QString &written, const std::optional<QString> &shown)> completion;
        // Asked once a location was chosen: whether the editor still holds the document the
        // dialog was for (no: nothing is written and no path is reported).
        std::function<bool(const QString &chosen)> mayWrite;
        // Asked after the write: the editor still shows that document (its saved text is told).
        std::function<bool()> stillShown;
        // The user's own text while the document is under review: written instead of the
        // proposal the editor shows.
        std::function<std::optional<QString>()> ownTextUnderReview;
    };
    // Asks for a new location and writes the editor text there. The dialog does not block the
    // window.
    void saveFileAs(const std::optional<QString> &currentPath, SaveAsSteps steps);

    // Export: the content for a format word, with its extension, whether it is Base64 bytes and
    // a default file name. The handler runs at most once.
    using ExportHandler = std::function<void(const QString &content, const QString &extension, bool isBase64,
                                             const QString &defaultFileName)>;
    void exportFile(const QString &format, const std::optional<QString> &currentPath, ExportHandler handler);
    // Writes exported content; reports success, or the reason of a failure.
    static bool writeExportedContent(const QString &path, bool isBase64, const QString &content,
                                     QString *error = nullptr);
    static QString exportExtension(const QString &format);
    // What an export wrote, and where: "Exported the PNG image “a.png” to /folder".
    static QString exportedMessage(const QString &format, const QString &path);
    static QString exportDefaultFileName(const std::optional<QString> &currentPath, const QString &extension);

    std::function<void(const std::optional<QString> &)> onCurrentFilePathChanged;
    std::function<void(const QString &)> onFileModified;
    std::function<void(const QString &)> onFileUnmodified;
    std::function<void(bool)> onShowExportLoadingToast;
    std::function<void(bool)> onShowExportSuccessToast;
    std::function<void(bool, const std::optional<QString> &)> onShowExportErrorToast;
    std::function<void()> onShowSaveSuccessToast;
    std::function<void(const QString &)> onSelectFile;
    std::function<void(const QString &, const std::optional<QUrl> &)> onAddToRecentFiles;
    std::function<void(const QString &)> onFileIndexed;
    // A write of the user's text failed: the path and the reason, for a message in the window.
    std::function<void(const QString &path, const QString &reason)> onSaveFailed;
    // Told of every file text written (Save, Save As, the editor page's save, an accepted
    // change, a file row's save, a new file, an export of the text), once it is on disk.
    std::function<void(const QString &path)> onFileSaved;
    // The current file, so the file dialogs open in its folder.
    std::function<std::optional<QString>()> currentFilePath;

private:
    // The editor text read behind the keys, when the page holds session `asked`.
    void readEditorTextInSession(std::optional<int> asked, EditorTextCompletion done);
    // The editor's text with the session the page holds, read behind the keys on their way.
    void readEditorTextAndSession(std::function<void(std::optional<QString>, std::optional<int>)> done);
    // `completion`, after telling the editor page that `text` (its text when the save began)
    // was written, when it was.
    SuccessCompletion tellingEditorOfSave(const std::optional<QString> &text, const std::optional<int> &session,
                                          SuccessCompletion completion);
    // Writes without a question: the save was decided on the file being as `decidedOn` (none:
    // nothing there), which the write compares once more right before it replaces the file. A
    // change found then goes back to writeContentToFile, which asks about it.
    void writeContentWithoutAsking(const std::optional<QString> &text, const QString &path,
                                   const std::optional<FileDiskState> &decidedOn, SuccessCompletion completion,
                                   const std::optional<FileIdentity> &onlyFile);

    std::unique_ptr<EditorTextSource> m_editor;
};
