// Accepting a proposed change of a file: the editor text (which shows the proposal) is saved
// to the file.

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "webbridge/WebViewJavaScriptHelper.h"

namespace {

// Saves the editor text to `path`; `done` runs with the outcome, or not at all without an
// editor page.
bool saveEditorTextFor(AppDelegate *delegate, const QString &path, std::function<void(bool)> done)
{
    delegate->fileModificationTracker()->markModificationApplied(path);
    delegate->setFileModificationHistory(delegate->fileModificationTracker()->fileModificationHistory());
    FileOperationsManager *files = delegate->fileOperationsManager();
    if (!files->sidebarWebView)
        return false;
    if (files->fileModificationTracker)
        files->fileModificationTracker->markModificationApplied(path);
    QPointer<AppDelegate> self(delegate);
    WebViewJavaScriptHelper::getEditorContent(files->sidebarWebView, [self, path, done](std::optional<QString> text) {
        if (!self)
            return done(false);
        self->fileOperationsManager()->writeContentToFile(text, path, [self, path, done](bool ok) {
            if (ok && self)
                self->markFileUnmodified(path);
            done(ok && self);
        });
    });
    return true;
}

} // namespace

void AppDelegate::applyAllModifications(const QString &path, std::function<void(bool)> done)
{
    QPointer<AppDelegate> self(this);
    const bool started = saveEditorTextFor(this, path, [self, path, done](bool ok) {
        if (self) {
            if (ok) {
                consoleLog(QStringLiteral("📝 FILE_TRACKING: applyAllModifications called - saved current file"));
                self->fileModificationTracker()->clearUpdatedContent(path);
            } else {
                consoleLog(QStringLiteral("❌ FILE_TRACKING: applyAllModifications called - failed to save current file"));
            }
        }
        if (done)
            done(ok);
    });
    if (!started) {
        consoleLog(QStringLiteral("❌ FILE_TRACKING: applyAllModifications called - failed to save current file"));
        // A caller waiting for the outcome learns of the failure instead of waiting forever.
        if (done)
            done(false);
    }
}

void AppDelegate::applyAllModificationsForAcceptAll(const QString &path, std::function<void(bool, const QString &)> done)
{
    const bool started = saveEditorTextFor(this, path, [path, done](bool ok) {
        if (done)
            done(ok, path);
    });
    if (!started) {
        consoleLog(QStringLiteral("❌ Failed to save file after Accept All: ") + path);
        if (done)
            done(false, path);
    }
}
