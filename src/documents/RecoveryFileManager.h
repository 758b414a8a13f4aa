#pragma once

#include "documents/FileDiskState.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Recovery copies of unsaved edits: one UTF-8 file per edited document in the application's
// "Recovery" data folder, tied to the document's path by "recovery_mappings.json" (recovery file
// name -> document path). Copies are named "recovery_<number>.msd", the number the first 64 bits
// of the SHA-256 of the document's path, so a path keeps its copy's name from run to run; copies
// that earlier versions named another way are still found through the mapping file. The text
// of the untitled document has one copy of its own ("untitled-buffer.txt"), outside the mapping.
// Main thread only.
class RecoveryFileManager
{
public:
    static inline const QString mappingFileName = QStringLiteral("recovery_mappings.json");
    static inline const QString legacyKeyPrefix = QStringLiteral("recovery_mapping_");

    // The recovery folder (created when missing), or none without a data folder.
    static std::optional<QString> recoveryDirectory();
    static inline const QString untitledCopyName = QStringLiteral("untitled-buffer.txt");

    // The copy location of a document (the same in every run).
    static std::optional<QString> recoveryFileName(const QString &documentPath);
    // The known copy of a document when it exists, else this run's copy location.
    static std::optional<QString> getRecoveryFileURL(const QString &documentPath);

    // Recovery file name -> document path. A mapping file that cannot be read or parsed is moved
    // aside (kept, never overwritten) and reads as empty. An entry whose name is not the plain
    // name of a copy in the folder is left out (and logged).
    static QMap<QString, QString> readMappingFile();
    // Writes the mapping file atomically; false (with the reason in `error`) when it could not.
    static bool writeMappingFile(const QMap<QString, QString> &mappings, QString *error = nullptr);
    static void migrateLegacyMappings();
    static void loadRecoveryMappings();
    // What the window says of the copies that restore nothing (those the mappings name that are
    // too large to read back, the untitled document's too large or not UTF-8; each was moved
    // aside, whole): one message per document, taken once.
    static QStringList takeUnrestoredNotices();

    // Writes the document's copy; false (with the reason in `error`) when it could not be written,
    // or when the mapping that finds it at the next start could not (the copy stays for this run).
    static bool saveRecoveryVersion(const QString &documentPath, const QString &text, QString *error = nullptr);
    // Removes every copy of the document: the known one, the one at its name and any copy the
    // mapping file ties to it under another name.
    static void deleteRecoveryFile(const QString &documentPath);

    // The unsaved text the document's recovery copy keeps. The copy is read as outside input, as
    // every file of the recovery folder is (PrivateFiles::read): a link, a pipe or a folder put
    // in its place, a copy larger than a document may be, or one that is not UTF-8, is refused
    // (the reason in `error`). None without a copy (and no reason).
    static std::optional<QString> readRecoveryText(const QString &documentPath, QString *error = nullptr);
    // The copy of the document is there: a regular file (not a link) at its place.
    static bool hasRecoveryCopy(const QString &documentPath);

    // The untitled document's copy.
    static std::optional<QString> untitledCopyPath();
    static bool saveUntitledCopy(const QString &text, QString *error = nullptr);
    // Read as every copy is; none (with the reason in `error`) when it is refused.
    static std::optional<QString> readUntitledCopy(QString *error = nullptr);
    // A copy that can restore nothing (too large to read back, not UTF-8) is moved aside, whole,
    // and the window is told (takeUnrestoredNotices); the start does it before the copy is read.
    // Writing and emptying the copy's place move such a copy aside first too.
    static void keepUnrestoredUntitledCopyAside();
    static void deleteUntitledCopy();
    // Document path -> copy for every copy holding unsaved text: newer than its document, or
    // older but with other text (the file changed on disk since). A copy that is not newer and
    // holds the document's own text is deleted; copies of missing documents and of the listed
    // paths are left alone.
    static QMap<QString, QString> processRecoveryFilesOnLaunch(const QStringList &pathsToSkip);
    // Deletes every copy whose text is what its document holds on disk (edits undone back to
    // the saved text, or saved after all): such a copy holds nothing unsaved. Answers how many.
    static int discardCopiesMatchingDisk();
    // The disk state of the document that its copy's text was based on (what the application
    // had last read or written of it when the copy was written); none for copies of earlier
    // versions. Kept in "recovery_disk_states.json" beside the mapping file, by document path.
    static std::optional<FileDiskState> baseDiskState(const QString &documentPath);
    static inline const QString diskStatesFileName = QStringLiteral("recovery_disk_states.json");
    static bool isRecoveryNewer(const QString &recoveryPath, const QString &documentPath);

    // The in-memory map: document path -> copy location.
    static QMap<QString, QString> recoveryFileMap();
    // Forgets the in-memory map so the mappings can be loaded again (a fresh launch).
    static void resetLoadedState();

private:
    // False when the mappings could not be read safely or not be written (the reason in `error`).
    static bool updateMappingFile(const std::function<void(QMap<QString, QString> &)> &edit, QString *error = nullptr);
};
