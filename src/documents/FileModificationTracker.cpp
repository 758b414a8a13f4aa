#include "documents/FileModificationTracker.h"

#include "documents/DocumentFileReader.h"
#include "documents/FileDiskState.h"
#include "documents/PendingProposalStore.h"
#include "documents/TextFileForm.h"
#include "platform/AtomicFile.h"

#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

QSet<QString> &processModifiedFiles()
{
    static QSet<QString> files;
    return files;
}

FileModificationTracker::History &processHistory()
{
    static FileModificationTracker::History history;
    return history;
}

FileModificationTracker::ContentStorage &processContentStorage()
{
    static FileModificationTracker::ContentStorage storage;
    return storage;
}

void post(const QString &name)
{
    NotificationCenter::defaultCenter().post(name);
}

bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

FileModificationTracker::FileModificationTracker(QObject *parent) : QObject(parent) {}

// ---------------------------------------------------------------------------------------------
// Fields with their write-through

void FileModificationTracker::setModifiedFiles(const QSet<QString> &files)
{
    m_modifiedFiles = files;
    processModifiedFiles() = m_modifiedFiles;
    emit modifiedFilesChanged();
    post(QStringLiteral("ModifiedFilesDidChange"));
}

void FileModificationTracker::setFileModificationHistory(const History &history)
{
    m_fileModificationHistory = history;
    processHistory() = m_fileModificationHistory;
    // A proposal under review outlives a quit or a crash.
    PendingProposalStore::keep(processHistory());
    emit fileModificationHistoryChanged();
    post(QStringLiteral("FileModificationHistoryDidChange"));
}

void FileModificationTracker::setFileContentStorage(const ContentStorage &storage)
{
    m_fileContentStorage = storage;
    processContentStorage() = m_fileContentStorage;
    emit fileContentStorageChanged();
}

QSet<QString> FileModificationTracker::sharedModifiedFiles()
{
    return processModifiedFiles();
}

FileModificationTracker::History FileModificationTracker::sharedModificationHistory()
{
    return processHistory();
}

FileModificationTracker::ContentStorage FileModificationTracker::sharedContentStorage()
{
    return processContentStorage();
}

void FileModificationTracker::loadSharedState()
{
    setModifiedFiles(processModifiedFiles());
    setFileModificationHistory(processHistory());
    m_fileContentStorage = processContentStorage();
    emit fileContentStorageChanged();
}

void FileModificationTracker::queue(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Modified marks

void FileModificationTracker::markFileModified(const QString &path)
{
    if (onMainThread()) {
        markFileModifiedOnMainThread(path);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, path]() { markFileModifiedOnMainThread(path); }, Qt::BlockingQueuedConnection);
}

void FileModificationTracker::markFileModifiedOnMainThread(const QString &path)
{
    processModifiedFiles().insert(path);
    QSet<QString> files = m_modifiedFiles;
    files.insert(path);
    setModifiedFiles(files);
}

void FileModificationTracker::markFileUnmodified(const QString &path)
{
    queue([this, path]() {
        processModifiedFiles().remove(path);
        QSet<QString> files = m_modifiedFiles;
        files.remove(path);
        setModifiedFiles(files);
    });
}

// ---------------------------------------------------------------------------------------------
// Text store

void FileModificationTracker::storeSlot(const QString &slot, const QString &text, const QString &path)
{
    processContentStorage()[path][slot] = text;
    ContentStorage storage = m_fileContentStorage;
    storage[path][slot] = text;
    setFileContentStorage(storage);
}

void FileModificationTracker::clearSlot(const QString &slot, const QString &path)
{
    const auto shared = processContentStorage().constFind(path);
    if (shared == processContentStorage().constEnd())
        return;
    Slots remaining = shared.value();
    remaining.remove(slot);
    ContentStorage storage = m_fileContentStorage;
    if (remaining.isEmpty())
        storage.remove(path);
    else
        storage.insert(path, remaining);
    setFileContentStorage(storage);
}

void FileModificationTracker::storeOriginalContent(const QString &text, const QString &path)
{
    queue([this, text, path]() { storeSlot(originalSlot, text, path); });
}

void FileModificationTracker::storeUpdatedContent(const QString &text, const QString &path, bool updateMark)
{
    queue([this, text, path, updateMark]() {
        storeSlot(updatedSlot, text, path);
        if (!updateMark)
            return;
        const std::optional<QString> original = getStoredContents(path).original;
        if (original && TextFileForm::sameLines(*original, text)) {
            markFileUnmodified(path);
            emit returnedToOriginal(path);
        } else
            markFileModified(path);
    });
}

void FileModificationTracker::storeRecoveryContent(const QString &text, const QString &path)
{
    queue([this, text, path]() { storeSlot(recoverySlot, text, path); });
}

void FileModificationTracker::clearStoredContents(const QString &path)
{
    queue([this, path]() {
        processContentStorage().remove(path);
        ContentStorage storage = m_fileContentStorage;
        storage.remove(path);
        setFileContentStorage(storage);
    });
}

void FileModificationTracker::clearUpdatedContent(const QString &path)
{
    queue([this, path]() { clearSlot(updatedSlot, path); });
}

void FileModificationTracker::clearRecoveryContent(const QString &path)
{
    queue([this, path]() { clearSlot(recoverySlot, path); });
}

FileModificationTracker::StoredContents FileModificationTracker::getStoredContents(const QString &path)
{
    StoredContents result;
    const auto entry = processContentStorage().constFind(path);
    if (entry == processContentStorage().constEnd())
        return result;
    const Slots &entrySlots = entry.value();
    if (entrySlots.contains(originalSlot))
        result.original = entrySlots.value(originalSlot);
    if (entrySlots.contains(recoverySlot))
        result.recovery = entrySlots.value(recoverySlot);
    if (entrySlots.contains(updatedSlot))
        result.updated = entrySlots.value(updatedSlot);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Proposed changes

void FileModificationTracker::recordModification(const QString &path, const QString &fileName,
                                                 const QString &before, const QString &after)
{
    queue([this, path, fileName, before, after]() {
        auto record = std::make_shared<FileModification>();
        record->filePath = path;
        record->fileName = fileName;
        record->before = before;
        record->after = after;
        record->timestamp = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        record->applied = false;
        processHistory().insert(path, record);
        History history = m_fileModificationHistory;
        history.insert(path, record);
        setFileModificationHistory(history);
        markFileModified(path);
    });
}

void FileModificationTracker::markModificationApplied(const QString &path)
{
    if (FileModificationRef record = processHistory().value(path))
        record->applied = true;
    if (FileModificationRef record = m_fileModificationHistory.value(path))
        record->applied = true;
    PendingProposalStore::keep(processHistory());
}

void FileModificationTracker::undoPendingModifications(RestoredCallback restored, RestoreFailedCallback failed)
{
    queue([this, restored, failed]() { undoNow(restored, failed); });
}

void FileModificationTracker::undoNow(const RestoredCallback &restored, const RestoreFailedCallback &failed)
{
    const History snapshot = processHistory();
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        const FileModificationRef record = it.value();
        if (!record || record->applied)
            continue;
        const QString path = it.key();

        // Only a file that still holds the proposal (or was never changed by it) is restored;
        // anything else was saved since and must not be overwritten. A path that is there but
        // cannot be read as a document (a FIFO, a binary or huge file) is left as it is.
        const DocumentFileReader::Result disk = DocumentFileReader::read(path);
        if (!disk.ok && QFileInfo::exists(path)) {
            consoleLog(QStringLiteral("❌ Not restoring ") + record->fileName + QStringLiteral(": ") + disk.reason);
            if (failed)
                failed(path, disk.reason);
            continue;
        }
        const std::optional<QString> current = disk.ok ? std::optional<QString>(disk.text) : std::nullopt;
        // Compared line by line: the editor may hold the text with other line ends than the file.
        const bool holdsBefore = current && TextFileForm::sameLines(*current, record->before);
        const bool untouched = holdsBefore || (current && TextFileForm::sameLines(*current, record->after));
        if (current && !untouched) {
            consoleLog(QStringLiteral("⏭️ Not restoring ") + record->fileName
                       + QStringLiteral(": the file was saved since the change was proposed"));
            processHistory().remove(path);
            History history = m_fileModificationHistory;
            history.remove(path);
            setFileModificationHistory(history);
            continue;
        }

        // The text goes back in the file's own form (byte-order mark, line ends).
        QString error;
        const QByteArray bytes =
            disk.ok ? disk.form.encode(record->before) : KnownTextForms::encodeFor(path, record->before);
        // Compared once more right before the file is replaced: a save made meanwhile stays.
        bool changedMeanwhile = false;
        const std::optional<FileDiskState> checked = disk.diskState;
        const ReplaceCheck stillAsChecked = [&path, &checked, &changedMeanwhile]() {
            const std::optional<FileDiskState> now = FileDiskState::capture(path);
            changedMeanwhile = checked.has_value() != now.has_value()
                               || (checked && checked->changeTo(*now) != FileDiskState::Change::none);
            return !changedMeanwhile;
        };
        const bool written =
            holdsBefore || writeFileAtomically(path, bytes, &error, AtLink::follow, stillAsChecked);
        if (changedMeanwhile) {
            consoleLog(QStringLiteral("⏭️ Not restoring ") + record->fileName
                       + QStringLiteral(": the file was saved while its text was put back"));
            processHistory().remove(path);
            History history = m_fileModificationHistory;
            history.remove(path);
            setFileModificationHistory(history);
            continue;
        }
        if (written && !holdsBefore) {
            KnownDiskStates::recordContents(path, bytes);
            KnownTextForms::recordWritten(path, bytes);
        }
        if (!written) {
            consoleLog(QStringLiteral("❌ Error restoring ") + record->fileName + QStringLiteral(": ") + error);
            if (failed)
                failed(path, error);
            continue;
        }
        processHistory().remove(path);
        History history = m_fileModificationHistory;
        history.remove(path);
        setFileModificationHistory(history);
        markFileUnmodified(path);
        if (restored)
            restored(path, record->before);
    }
    post(QStringLiteral("FileModificationsUndone"));
}
