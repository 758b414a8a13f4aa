#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Which files carry unsaved or proposed changes, and the texts kept for each file.
//
// Three collections, each also kept once per process so every tracker sees the same state:
// - the set of modified files,
// - one record per file of the last change proposed by the assistant (before / after text),
// - a text store with the slots "original", "recovery" and "updated".
// Every collection is keyed by the file's absolute path: two files of the same name in two
// folders never share an entry.
//
// Marking a file modified and marking a proposal applied act at once. Storing, clearing,
// unmarking, recording and undoing are queued on the main thread's event loop even when called
// on it, so a caller that reads right after such a call still sees the earlier state.
class FileModificationTracker : public QObject
{
    Q_OBJECT
public:
    struct FileModification
    {
        QString filePath;
        QString fileName;
        QString before;
        QString after;
        double timestamp = 0; // seconds since 1970
        bool applied = false;
        // A review restored at start whose `before` was the file's saved text when the review
        // was kept (its base): nothing of the user's was unsaved then.
        bool beforeSavedAtBase = false;
    };
    using FileModificationRef = std::shared_ptr<FileModification>;
    using History = QHash<QString, FileModificationRef>;
    using Slots = QHash<QString, QString>;
    using ContentStorage = QHash<QString, Slots>;

    struct StoredContents
    {
        std::optional<QString> original;
        std::optional<QString> recovery;
        std::optional<QString> updated;
    };

    // Slot names of the text store.
    static inline const QString originalSlot = QStringLiteral("original");
    static inline const QString recoverySlot = QStringLiteral("recovery");
    static inline const QString updatedSlot = QStringLiteral("updated");

    explicit FileModificationTracker(QObject *parent = nullptr);

    // The instance's collections. Assigning one replaces the process-wide copy as well.
    QSet<QString> modifiedFiles() const { return m_modifiedFiles; }
    void setModifiedFiles(const QSet<QString> &files);
    History fileModificationHistory() const { return m_fileModificationHistory; }
    void setFileModificationHistory(const History &history);
    ContentStorage fileContentStorage() const { return m_fileContentStorage; }
    void setFileContentStorage(const ContentStorage &storage);

    bool isModified(const QString &path) const { return m_modifiedFiles.contains(path); }

    // The process-wide copies.
    static QSet<QString> sharedModifiedFiles();
    static History sharedModificationHistory();
    static ContentStorage sharedContentStorage();

    void loadSharedState();

    void markFileModified(const QString &path);
    void markFileUnmodified(const QString &path);

    void storeOriginalContent(const QString &text, const QString &path);
    // With `updateMark`, the path is unmarked when the text equals its stored original and
    // marked otherwise.
    void storeUpdatedContent(const QString &text, const QString &path, bool updateMark = true);
    void storeRecoveryContent(const QString &text, const QString &path);
    void clearStoredContents(const QString &path);
    void clearUpdatedContent(const QString &path);
    void clearRecoveryContent(const QString &path);

    void recordModification(const QString &path, const QString &fileName, const QString &before,
                            const QString &after);
    void markModificationApplied(const QString &path);

    static StoredContents getStoredContents(const QString &path);

signals:
    void modifiedFilesChanged();
    void fileModificationHistoryChanged();
    void fileContentStorageChanged();
    // An edit brought a file's text back to its stored original (the text on disk).
    void returnedToOriginal(const QString &path);

private:
    void queue(std::function<void()> work);
    void markFileModifiedOnMainThread(const QString &path);
    void storeSlot(const QString &slot, const QString &text, const QString &path);
    void clearSlot(const QString &slot, const QString &path);

    QSet<QString> m_modifiedFiles;
    History m_fileModificationHistory;
    ContentStorage m_fileContentStorage;
};
