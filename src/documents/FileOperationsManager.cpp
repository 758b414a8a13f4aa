#include "documents/FileOperationsManager.h"

#include "platform/ConsoleLog.h"
#include "documents/ChosenFiles.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/OpenPanelHelper.h"
#include "documents/OverwritePrompt.h"
#include "documents/PendingProposalStore.h"
#include "documents/ProposalsAwaitingReview.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "documents/TextFileForm.h"
#include "platform/AtomicFile.h"
#include "platform/PageLiteral.h"
#include "platform/WebView.h"
#include "platform/WebViewJavaScriptHelper.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

const QString FileOperationsManager::newDocumentText = QStringLiteral("title \"Sequence Diagram\"");
const QString FileOperationsManager::defaultFileName = QStringLiteral("untitled.msd");

SavePanelHelper::SavePanelConfig FileOperationsManager::documentSaveConfig(const QString &defaultName,
                                                                         const std::optional<QString> &currentPath)
{
    SavePanelHelper::SavePanelConfig config;
    config.title = QStringLiteral("Save Sequence Diagram");
    config.message = QStringLiteral("Choose a location to save the file");
    config.defaultFileName = defaultName;
    config.allowedContentTypes = {QStringLiteral("text/plain"), QStringLiteral("text/x-msd")};
    config.allowsOtherFileTypes = true;
    config.canCreateDirectories = true;
    config.canSelectHiddenExtension = true;
    config.nameFilters = OpenPanelHelper::documentConfig().nameFilters;
    config.nameFilters.removeAll(QStringLiteral("All files (*)"));
    config.directory = SavePanelHelper::startFolder(currentPath, true);
    // A name whose ending is not a diagram document's ("release-1.2") gets the proposed one.
    config.keptEndings = MSDDocument::documentSuffixes();
    return config;
}

FileOperationsManager::FileOperationsManager(std::unique_ptr<EditorTextSource> editor, QObject *parent)
    : QObject(parent), m_editor(std::move(editor))
{
    Q_ASSERT(m_editor);
}

FileOperationsManager::~FileOperationsManager() = default;

void FileOperationsManager::createNewFile(PathCompletion completion)
{
    createNewFileFromTemplate(newDocumentText, defaultFileName, std::move(completion));
}

void FileOperationsManager::createNewFileFromTemplate(const QString &text, const QString &fileName,
                                                      PathCompletion completion)
{
    QPointer<FileOperationsManager> self(this);
    const std::optional<QString> currentPath = currentFilePath ? currentFilePath() : std::nullopt;
    SavePanelHelper::showSavePanel(documentSaveConfig(fileName, currentPath), [self, text, completion](std::optional<QString> path) {
        if (!path || !self)
            return;
        QString error;
        const QByteArray bytes = text.toUtf8();
        if (!writeFileAtomically(*path, bytes, &error)) {
            consoleLog(QStringLiteral("❌ Failed to save new file: ") + error);
            SavePanelHelper::noteFailedSaveIn(*path);
            if (self->onSaveFailed)
                self->onSaveFailed(*path, error);
            return;
        }
        SavePanelHelper::rememberFolderOf(*path);
        KnownDiskStates::recordContents(*path, bytes);
        KnownTextForms::recordWritten(*path, bytes);
        if (self->filePathResolver)
            self->filePathResolver->saveBookmark(*path, *path);
        // The completion opens the new file the one way every file opens: its text reaches the
        // editor behind the keys typed into the document left, in a session of its own.
        if (completion)
            completion(*path, text);
        // A written file text, like a save's (the file written over may be a synced one); told
        // once the file is opened, so it is a file the application knows.
        if (self && self->onFileSaved)
            self->onFileSaved(*path);
        consoleLog(QStringLiteral("✅ New file created and saved: ") + *path);
    });
}

void FileOperationsManager::showOpenPanel(std::function<void(const QString &)> completion)
{
    QPointer<FileOperationsManager> self(this);
    OpenPanelHelper::OpenPanelConfig config = OpenPanelHelper::documentConfig();
    config.directory = SavePanelHelper::startFolder(currentFilePath ? currentFilePath() : std::nullopt);
    OpenPanelHelper::showOpenPanel(config, [self, completion](std::optional<QString> path) {
        if (!path || !self)
            return;
        if (self->filePathResolver)
            self->filePathResolver->saveBookmark(*path, *path);
        if (completion)
            completion(*path);
    });
}

namespace {

// The before text of the file's proposal still in review, if it has one.
std::optional<QString> pendingProposal(const QString &path)
{
    const FileModificationTracker::FileModificationRef record =
        FileModificationTracker::sharedModificationHistory().value(path);
    if (!record || record->applied)
        return std::nullopt;
    return record->before;
}

// A proposal of the document (its file; none: the untitled document) is on its way to review
// (taken, not recorded yet): the editor may show it any moment, and the user's own text it is
// reviewed against is still being read. A save of the document then writes nothing; the window
// is told under `target`, the file the save was to write.
bool refusedForProposalOnItsWay(const std::optional<QString> &document, const QString &target,
                                const std::function<void(const QString &, const QString &)> &told)
{
    if (!ProposalsAwaitingReview::isBeingTaken(document))
        return false;
    const QString what = document ? QFileInfo(*document).fileName() : QStringLiteral("the untitled document");
    consoleLog(QStringLiteral("❌ Save refused: a proposed change of ") + what + QStringLiteral(" is on its way to review"));
    if (told)
        told(target, QStringLiteral("a proposed change of ") + (document ? QStringLiteral("it") : what)
                         + QStringLiteral(" is being put up for review; nothing was written. Save again once the "
                                          "change is shown"));
    return true;
}

} // namespace

void FileOperationsManager::saveCurrentFile(const std::optional<QString> &path, MSDDocument *document,
                                            SuccessCompletion completion)
{
    if (!path) {
        if (completion)
            completion(false);
        return;
    }
    // The editor's text is what the user sees; the document's copy may trail it by an edit,
    // so both routes write the editor text and the document takes it over afterwards.
    QPointer<MSDDocument> doc(document);
    const QString target = *path;
    QPointer<FileOperationsManager> self(this);
    saveEditorText(target, [self, doc, target, completion](bool ok) {
        if (ok && self && doc && doc->filePath() == QFileInfo(target).absoluteFilePath()) {
            if (const DocumentFileReader::Result read = DocumentFileReader::read(target); read.ok)
                doc->setContent(read.text);
            // Still changed while a proposal is in review: the editor shows the proposal.
            if (!pendingProposal(target) && self->editorHoldsOnlyWrittenText(target))
                doc->updateChangeCount(MSDDocument::ChangeKind::Cleared);
        }
        if (completion)
            completion(ok);
    });
}

void FileOperationsManager::saveEditorText(const QString &path, SuccessCompletion completion)
{
    if (!sidebarWebView) {
        if (completion)
            completion(false);
        return;
    }
    if (refusedForProposalOnItsWay(path, path, onSaveFailed)) {
        if (completion)
            completion(false);
        return;
    }
    // While a proposal is in review the editor shows the proposal: the user's own text is
    // saved and the proposal stays pending.
    if (const std::optional<QString> own = pendingProposal(path)) {
        writeContentToFile(*own, path, completion);
        return;
    }
    if (fileModificationTracker)
        fileModificationTracker->markModificationApplied(path);
    QPointer<FileOperationsManager> self(this);
    // The document the save is for is the one shown when it was asked, whatever opens meanwhile.
    const std::optional<int> asked = m_editor->sessionShowing(path);
    readEditorTextAndSession([self, path, asked, completion](std::optional<QString> text, std::optional<int> session) {
        if (!self) {
            if (completion)
                completion(false);
            return;
        }
        // Whatever state the page is in, one file's text never goes into another file. When
        // the page has moved on to a document opened since, the text held here for this one
        // is saved. A page that holds no document yet (just loaded, or loaded again after its
        // process ended, before the text was put in place) shows an empty editor: that is
        // never written over the file; the text held here for it is, when it has one.
        const bool holdsNoDocument = !session && asked;
        if (text && (holdsNoDocument || (session && session != asked))) {
            const bool movedOn = asked && (!session || *session > *asked);
            const std::optional<QString> held = movedOn ? self->m_editor->heldText(path) : std::nullopt;
            if (!held) {
                consoleLog(QStringLiteral("❌ Save refused: the editor holds another document's text than ")
                           + QFileInfo(path).fileName());
                if (self->onEditorHoldsAnotherFile)
                    self->onEditorHoldsAnotherFile(path);
                if (completion)
                    completion(false);
                return;
            }
            consoleLog((session ? QStringLiteral("💾 Another document opened before the editor answered: saving the text held for ")
                                : QStringLiteral("💾 The editor holds no document yet: saving the text held for "))
                       + QFileInfo(path).fileName());
            text = held;
        }
        self->writeContentToFile(text, path, self->tellingEditorOfSave(text, asked, completion));
    });
}

void FileOperationsManager::writeContentToFile(const std::optional<QString> &text, const QString &path,
                                               SuccessCompletion completion, const std::optional<FileIdentity> &onlyFile)
{
    // Another program may have changed the file since it was read or written here: never write
    // over that without asking. Cancel keeps the edits, unsaved.
    // The file as the decision finds it: the write compares it once more right before the
    // file is replaced.
    const std::optional<FileDiskState> decidedOn = FileDiskState::capture(path);
    if (text && filePathResolver) {
        // A path that now leads to another file than the one chosen there asks too, also when
        // that file is what was read (a row opened after another program re-pointed it).
        std::optional<QString> reason = KnownDiskStates::reasonToAskBeforeWriting(path);
        if (!reason)
            reason = ChosenFiles::reasonToAsk(path);
        if (reason) {
            QPointer<FileOperationsManager> self(this);
            // The answer is about the file as it is now: when another program changes it again
            // before the answer, Overwrite asks anew about that change.
            const std::optional<FileDiskState> askedAbout = decidedOn;
            OverwritePrompt::ask(path, *reason, [self, text, path, completion, askedAbout, onlyFile](bool overwrite) {
                if (!self || !overwrite) {
                    if (completion)
                        completion(false);
                    return;
                }
                const std::optional<FileDiskState> now = FileDiskState::capture(path);
                const bool changedSince = askedAbout.has_value() != now.has_value()
                                          || (askedAbout && askedAbout->changeTo(*now) != FileDiskState::Change::none);
                if (changedSince)
                    self->writeContentToFile(text, path, completion, onlyFile);
                else
                    self->writeContentWithoutAsking(text, path, now, completion, onlyFile);
            });
            return;
        }
    }
    writeContentWithoutAsking(text, path, decidedOn, completion, onlyFile);
}

void FileOperationsManager::writeContentWithoutAsking(const std::optional<QString> &text, const QString &path,
                                                      const std::optional<FileDiskState> &decidedOn,
                                                      SuccessCompletion completion,
                                                      const std::optional<FileIdentity> &onlyFile)
{
    if (!text) {
        if (onSaveFailed)
            onSaveFailed(path, sidebarWebView && sidebarWebView->isPageProcessGone()
                                   ? QStringLiteral("the editor's text cannot be read while the editor is loaded again "
                                                    "after it stopped")
                                   : QStringLiteral("the editor's text could not be read"));
        if (completion)
            completion(false);
        return;
    }
    if (!filePathResolver) {
        consoleLog(QStringLiteral("❌ Could not create URL for file: ") + path);
        if (completion)
            completion(false);
        return;
    }
    // A page's save never copies text the editor took in through a link to another file into
    // the file chosen.
    if (onlyFile && ChosenFiles::holdsAnotherFilesText(path)) {
        const QString reason = QStringLiteral("the editor holds text read from another file than the one chosen; "
                                              "nothing was written");
        consoleLog(QStringLiteral("❌ Save refused: ") + QFileInfo(path).fileName() + QStringLiteral(": ") + reason);
        if (onSaveFailed)
            onSaveFailed(path, reason);
        if (completion)
            completion(false);
        return;
    }
    // Written as the file was read: its byte-order mark and line ends stay.
    const QByteArray bytes = KnownTextForms::encodeFor(path, *text);
    if (bytes.size() > DocumentFileReader::maximumBytes) {
        // Text read byte by byte grows in UTF-8: a file Orvinta could not open again is not
        // written, and the edits stay unsaved.
        const auto [size, allowed] = DocumentFileReader::sizeAndLimit(bytes.size());
        const QString reason = QStringLiteral("in UTF-8 its text is %1, more than the %2 Orvinta opens; nothing was "
                                              "written")
                                   .arg(size, allowed);
        consoleLog(QStringLiteral("❌ Save refused: ") + QFileInfo(path).fileName() + QStringLiteral(" ") + reason);
        if (onSaveFailed)
            onSaveFailed(path, reason);
        if (completion)
            completion(false);
        return;
    }
    QString error;
    bool changedMeanwhile = false;
    const ReplaceCheck stillAsDecided = [&path, &decidedOn, &changedMeanwhile]() {
        const std::optional<FileDiskState> now = FileDiskState::capture(path);
        changedMeanwhile = decidedOn.has_value() != now.has_value()
                           || (decidedOn && decidedOn->changeTo(*now) != FileDiskState::Change::none);
        return !changedMeanwhile;
    };
    WrittenFile where;
    const bool written = filePathResolver->withSecurityScopedAccess<bool>(
        path, [&bytes, &error, &onlyFile, &stillAsDecided, &where](const QString &location) {
            return onlyFile ? writeOnlyToFile(location, bytes, *onlyFile, &error, stillAsDecided, &where)
                            : writeFileAtomically(location, bytes, &error, AtLink::follow, stillAsDecided, &where);
        });
    if (!written && changedMeanwhile) {
        // Another program wrote the file while this save was writing: nothing was replaced, and
        // the save asks about that change as about any other.
        consoleLog(QStringLiteral("⚠️ Changed on disk during the save, asking before replacing it: ")
                   + QFileInfo(path).fileName());
        writeContentToFile(text, path, completion, onlyFile);
        return;
    }
    if (!written) {
        consoleLog(QStringLiteral("❌ Error saving file: ") + error);
        SavePanelHelper::noteFailedSaveIn(path);
        if (onSaveFailed)
            onSaveFailed(path, error);
        if (completion)
            completion(false);
        return;
    }
    SavePanelHelper::rememberFolderOf(path);
    KnownDiskStates::recordContents(path, bytes);
    KnownTextForms::recordWritten(path, bytes);
    // A review of the file kept for a restart is based on the file as written here: its Accept
    // then asks only about a change another program makes.
    PendingProposalStore::keepWrittenBase(path);
    // The write replaced the file (a new one at the same place): its bookmark is made afresh,
    // never found stale at the next save. It is the bookmark of the very file written, not of
    // whatever the path leads to by now (a link re-pointed meanwhile makes no other file chosen),
    // and only of the file chosen there: a write through a link another program put there (the
    // user was asked) makes where it leads no file chosen.
    if (ChosenFiles::isChosen(path, where.identity))
        filePathResolver->keepBookmark(path, Bookmark::ofWritten(path, where));
    else
        consoleLog(QStringLiteral("⚠️ No bookmark renewed for ") + QFileInfo(path).fileName()
                   + QStringLiteral(": it leads to another file than the one chosen there"));
    // Text typed while the save asked or wrote stays unsaved, with its recovery copy.
    const bool settled = editorHoldsOnlyWrittenText(path);
    if (settled)
        RecoveryFileManager::deleteRecoveryFile(path);
    if (fileModificationTracker) {
        // What is on disk is now the file's original; no pending text may come back on reopen.
        fileModificationTracker->storeOriginalContent(*text, path);
        if (settled) {
            fileModificationTracker->clearUpdatedContent(path);
            fileModificationTracker->clearRecoveryContent(path);
        }
    }
    if (onFileSaved)
        onFileSaved(path);
    if (onShowSaveSuccessToast)
        onShowSaveSuccessToast();
    if (completion)
        completion(true);
}

FileOperationsManager::SuccessCompletion
FileOperationsManager::tellingEditorOfSave(const std::optional<QString> &text, const std::optional<int> &session,
                                           SuccessCompletion completion)
{
    QPointer<FileOperationsManager> self(this);
    return [self, text, session, completion](bool ok) {
        // The editor's modified mark compares with the text on disk, which is now this one (while
        // the page still shows the document saved).
        if (ok && text && self && self->sidebarWebView)
            self->sidebarWebView->evaluateJavaScript(
                QStringLiteral("if (typeof window.setEditorSavedText === 'function' && (")
                + (session ? QString::number(*session) : QStringLiteral("null"))
                + QStringLiteral(" === null || typeof window.editorSession !== 'function' || window.editorSession() === ")
                + (session ? QString::number(*session) : QStringLiteral("null"))
                + QStringLiteral(")) window.setEditorSavedText(") + jsonLiteral(*text) + QStringLiteral(");"));
        if (completion)
            completion(ok);
    };
}

void FileOperationsManager::saveFileAs(const std::optional<QString> &currentPath, SaveAsSteps steps)
{
    const QString name = currentPath ? QFileInfo(*currentPath).fileName() : defaultFileName;
    QPointer<FileOperationsManager> self(this);
    const auto failed = [steps]() {
        if (steps.completion)
            steps.completion(std::nullopt, QString(), std::nullopt);
    };
    // The editor session of the document the Save As is for, as the dialog opens.
    const std::optional<int> asked = m_editor->shownSession();
    SavePanelHelper::showSavePanel(documentSaveConfig(name, currentPath), [self, steps, failed, currentPath, asked](std::optional<QString> path) {
        if (!path || !self || !self->sidebarWebView || (steps.mayWrite && !steps.mayWrite(*path)))
            return failed();
        // Of the document the Save As is for, a file's or the untitled one's.
        if (refusedForProposalOnItsWay(currentPath, currentPath.value_or(*path), self->onSaveFailed))
            return failed();
        // The copy keeps the form of the file it is saved from (byte-order mark, line ends).
        if (const std::optional<TextFileForm> form = currentPath ? KnownTextForms::recorded(*currentPath) : std::nullopt)
            KnownTextForms::record(*path, *form);
        // Read at once: nothing shown later can be read in its place.
        const std::optional<QString> own = steps.ownTextUnderReview ? steps.ownTextUnderReview() : std::nullopt;
        // A proposal of another file written over ends; the document's own review goes on.
        if (self->fileModificationTracker && (!currentPath || *currentPath != *path))
            self->fileModificationTracker->markModificationApplied(*path);
        const QString target = *path;
        // The text of the document the Save As began for: none when the editor holds another.
        self->readEditorTextInSession(asked, [self, target, steps, failed, own](std::optional<QString> shown) {
            if (!self)
                return failed();
            // Under review the editor shows the proposal: the user's own text is written.
            const std::optional<QString> text = own ? own : shown;
            self->writeContentToFile(text, target, [self, target, steps, text, shown, own](bool ok) {
                const SuccessCompletion ended = [steps, target, text, shown, own](bool ok) {
                    if (steps.completion)
                        steps.completion(ok ? std::optional<QString>(target) : std::nullopt, ok ? *text : QString(),
                                         own ? shown : std::nullopt);
                };
                // The editor's modified mark compares with the text on disk, while it shows it.
                if (ok && !own && self && (!steps.stillShown || steps.stillShown()))
                    self->tellingEditorOfSave(text, std::nullopt, ended)(ok);
                else
                    ended(ok);
            });
        });
    });
}

void FileOperationsManager::readEditorTextOf(const QString &path, EditorTextCompletion done)
{
    const std::optional<int> asked = m_editor->sessionShowing(path);
    if (!asked) {
        // The editor does not show that document: it holds no text of it.
        if (done)
            done(std::nullopt);
        return;
    }
    readEditorTextInSession(asked, std::move(done));
}

bool FileOperationsManager::editorShows(const QString &path) const
{
    return m_editor->sessionShowing(path).has_value();
}

void FileOperationsManager::readShownEditorText(EditorTextCompletion done)
{
    readEditorTextInSession(m_editor->shownSession(), std::move(done));
}

void FileOperationsManager::readEditorTextAndSession(std::function<void(std::optional<QString>, std::optional<int>)> done)
{
    WebViewJavaScriptHelper::getEditorTextAndSession(
        sidebarWebView, m_editor->readBehindKeys(WebViewJavaScriptHelper::editorTextAndSessionExpression()), std::move(done));
}

void FileOperationsManager::readEditorTextInSession(std::optional<int> asked, EditorTextCompletion done)
{
    if (!sidebarWebView) {
        if (done)
            done(std::nullopt);
        return;
    }
    readEditorTextAndSession([asked, done](std::optional<QString> text, std::optional<int> session) {
        if (text && (!session || session != asked)) {
            consoleLog(session ? QStringLiteral("🚫 The editor holds another document's text than the one asked for")
                               : QStringLiteral("🚫 The editor holds no document yet: its text is no document's"));
            text.reset();
        }
        if (done)
            done(text);
    });
}

// ---------------------------------------------------------------------------------------------
// Export

QString FileOperationsManager::exportExtension(const QString &format)
{
    const QString lower = format.toLower();
    static const QStringList known{QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("pdf"),
                                   QStringLiteral("msd"), QStringLiteral("sequence")};
    return known.contains(lower) ? lower : QStringLiteral("txt");
}

QString FileOperationsManager::exportedMessage(const QString &format, const QString &path)
{
    const QString lower = format.toLower();
    const QString what = lower == QLatin1String("svg") ? QStringLiteral("the SVG image")
                         : lower == QLatin1String("png") ? QStringLiteral("the PNG image")
                         : lower == QLatin1String("pdf") ? QStringLiteral("the PDF")
                                                         : QStringLiteral("the diagram text");
    const QFileInfo written(path);
    return QStringLiteral("Exported ") + what + QStringLiteral(" “") + written.fileName() + QStringLiteral("” to ")
           + QDir::toNativeSeparators(written.absolutePath());
}

QString FileOperationsManager::exportDefaultFileName(const std::optional<QString> &currentPath, const QString &extension)
{
    if (!currentPath)
        return QStringLiteral("untitled.") + extension;
    return QFileInfo(*currentPath).completeBaseName() + QLatin1Char('.') + extension;
}

void FileOperationsManager::exportFile(const QString &format, const std::optional<QString> &currentPath,
                                       ExportHandler handler)
{
    const QString extension = exportExtension(format);
    const QString defaultName = exportDefaultFileName(currentPath, extension);
    const bool fromPage = format == QLatin1String("svg") || format == QLatin1String("png") || format == QLatin1String("pdf");
    QPointer<FileOperationsManager> self(this);

    if (!fromPage) {
        if (!sidebarWebView)
            return;
        readShownEditorText([extension, defaultName, handler](std::optional<QString> text) {
            if (text && handler)
                handler(*text, extension, false, defaultName);
        });
        return;
    }

    if (!indexWebView) {
        consoleLog(QStringLiteral("❌ Error: indexWebView not available for ") + format + QStringLiteral(" export"));
        return;
    }
    const bool isPdf = format == QLatin1String("pdf");
    if (isPdf && onShowExportLoadingToast)
        onShowExportLoadingToast(true);
    const QString function = QStringLiteral("export") + format.left(1).toUpper() + format.mid(1);
    WebViewJavaScriptHelper::callAsyncJavaScript(
        function, QString(), indexWebView,
        [self, format, function, extension, defaultName, isPdf, handler](std::optional<QVariant> value,
                                                                          std::optional<QString> error) {
            if (!self)
                return;
            if (isPdf && self->onShowExportLoadingToast)
                self->onShowExportLoadingToast(false);
            if (error) {
                consoleLog(QStringLiteral("❌ Error calling ") + function + QStringLiteral(": ") + *error);
                if (self->onShowExportErrorToast)
                    self->onShowExportErrorToast(true, QStringLiteral("Export failed: ") + *error);
                return;
            }
            const QString text = value && value->typeId() == QMetaType::QString ? value->toString() : QString();
            if (text.isEmpty()) {
                consoleLog(QStringLiteral("❌ Error: Could not get ") + format + QStringLiteral(" content"));
                // The page has no drawing of the current text (nothing drawn yet, or errors):
                // nothing is written, and the user is told.
                if (self->onShowExportErrorToast)
                    self->onShowExportErrorToast(true, QStringLiteral("Failed to generate ") + format.toUpper()
                                                           + QStringLiteral(": the diagram has no drawing to export"));
                return;
            }
            QString content = text;
            const bool isBase64 = format != QLatin1String("svg");
            if (isBase64) {
                const int marker = text.indexOf(QLatin1String("base64,"));
                if (marker >= 0)
                    content = text.mid(marker + 7);
            }
            // The PDF is made: its notice says so before the save panel asks where it goes; the
            // notice that names the file written comes once it is written.
            if (isPdf && self->onShowExportSuccessToast)
                self->onShowExportSuccessToast(true);
            if (handler)
                handler(content, extension, isBase64, defaultName);
        });
}

bool FileOperationsManager::writeExportedContent(const QString &path, bool isBase64, const QString &content,
                                                 QString *error)
{
    QString reason;
    bool ok = false;
    if (isBase64) {
        const auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            consoleLog(QStringLiteral("❌ Error: Invalid base64 data"));
            if (error)
                *error = QStringLiteral("Invalid base64 data");
            return false;
        }
        ok = writeFileAtomically(path, *decoded, &reason);
    } else {
        ok = writeFileAtomically(path, content.toUtf8(), &reason);
    }
    if (!ok) {
        consoleLog(QStringLiteral("❌ Error exporting file: ") + reason);
        SavePanelHelper::noteFailedSaveIn(path);
        if (error)
            *error = reason;
        return false;
    }
    SavePanelHelper::rememberFolderOf(path);
    consoleLog(QStringLiteral("✅ Successfully exported file to: ") + path);
    return true;
}
