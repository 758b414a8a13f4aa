#include "assistant/AssistantSaveSequence.h"

#include "assistant/AssistantHost.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/ProposalsAwaitingReview.h"

#include <QFileInfo>

#include <QPointer>

void saveAssistantChange(AssistantHost *host, const QString &path,
                         std::function<void(bool, const QString &)> completion,
                         const std::optional<FileIdentity> &onlyFile)
{
    FileOperationsManager *operations = host ? host->fileOperationsManager() : nullptr;
    WebView *editor = operations ? operations->sidebarWebView.data() : nullptr;
    if (!editor) {
        completion(false, QStringLiteral("The editor is not available"));
        return;
    }
    QPointer<AssistantHost> owner(host);
    const ProposalsAwaitingReview::SaveStart start(path);
    // The editor's text of that file only, read behind the keys on their way: none when the
    // editor holds another document by then, or none yet.
    operations->readEditorTextOf(path, [owner, path, start, completion, onlyFile](std::optional<QString> text) {
        if (!owner) {
            completion(false, QStringLiteral("The application is closing"));
            return;
        }
        if (!text) {
            completion(false, QStringLiteral("The editor does not hold the text of ") + QFileInfo(path).fileName());
            return;
        }
        if (owner->currentFilePath() != path) {
            completion(false, QStringLiteral("Another file is shown in the editor"));
            return;
        }
        owner->fileOperationsManager()->writeContentToFile(text, path, [owner, path, start, completion](bool written) {
            if (!written) {
                completion(false, QStringLiteral("The file could not be written"));
                return;
            }
            // A proposal made while the save went on stays under review, its file marked.
            if (owner && start.settlesFile()) {
                owner->fileModificationTracker()->markModificationApplied(path);
                // Keys typed while it asked or wrote stay unsaved.
                if (owner->fileOperationsManager()->editorHoldsOnlyWrittenText(path))
                    owner->markFileUnmodified(path);
            }
            completion(true, {});
        }, onlyFile);
    });
}
