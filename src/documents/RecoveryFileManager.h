#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Recovery copies of unsaved edits: one UTF-8 file per edited document in the application's
// "Recovery" data folder, tied to the document's path by "recovery_mappings.json" (recovery file
// name -> document path). Copies are named "recovery_<number>.msd", the number a per-process
// seeded hash of the document's path, so only the mapping file links copies across runs.
// Main thread only.
class RecoveryFileManager
{
public:
    static inline const QString mappingFileName = QStringLiteral("recovery_mappings.json");
    static inline const QString legacyKeyPrefix = QStringLiteral("recovery_mapping_");

    // The recovery folder (created when missing), or none without a data folder.
    static std::optional<QString> recoveryDirectory();
    // This run's copy location of a document.
    static std::optional<QString> recoveryFileName(const QString &documentPath);
    // The known copy of a document when it exists, else this run's copy location.
    static std::optional<QString> getRecoveryFileURL(const QString &documentPath);

    // Recovery file name -> document path. A mapping file that cannot be read or parsed is moved
    // aside (kept, never overwritten) and reads as empty.
    static QMap<QString, QString> readMappingFile();
    // Writes the mapping file atomically.
    static void writeMappingFile(const QMap<QString, QString> &mappings);
    static void migrateLegacyMappings();
    static void loadRecoveryMappings();

    static void saveRecoveryVersion(const QString &documentPath, const QString &text);
    static void deleteRecoveryFile(const QString &documentPath);
    // Document path -> copy for every copy newer than its document; older copies are deleted,
    // copies of missing documents and of the listed paths are left alone.
    static QMap<QString, QString> processRecoveryFilesOnLaunch(const QStringList &pathsToSkip);
    static bool isRecoveryNewer(const QString &recoveryPath, const QString &documentPath);

    // The in-memory map: document path -> copy location.
    static QMap<QString, QString> recoveryFileMap();
    // Forgets the in-memory map so the mappings can be loaded again (a fresh launch).
    static void resetLoadedState();

private:
    static bool updateMappingFile(const std::function<void(QMap<QString, QString> &)> &edit);
};
