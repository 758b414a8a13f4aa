#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Modified files and each file's stored texts. Keys are full paths.
class FileModificationTracker : public QObject
{
    Q_OBJECT
public:
    explicit FileModificationTracker(QObject *parent = nullptr);

    QSet<QString> modifiedFiles() const { return m_modifiedFiles; }
    void setModifiedFiles(const QSet<QString> &files);
    bool isModified(const QString &path) const { return m_modifiedFiles.contains(path); }

    void markFileModified(const QString &path);
    void markFileUnmodified(const QString &path);

signals:
    void modifiedFilesChanged();

private:
    void postModifiedFilesDidChange();

    QSet<QString> m_modifiedFiles;
};
