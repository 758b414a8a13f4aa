#include "documents/FileModificationTracker.h"

#include "platform/NotificationCenter.h"

#include <QVariant>

FileModificationTracker::FileModificationTracker(QObject *parent) : QObject(parent) {}

void FileModificationTracker::setModifiedFiles(const QSet<QString> &files)
{
    m_modifiedFiles = files;
    postModifiedFilesDidChange();
}

void FileModificationTracker::markFileModified(const QString &path)
{
    if (m_modifiedFiles.contains(path))
        return;
    m_modifiedFiles.insert(path);
    postModifiedFilesDidChange();
}

void FileModificationTracker::markFileUnmodified(const QString &path)
{
    if (!m_modifiedFiles.remove(path))
        return;
    postModifiedFilesDidChange();
}

void FileModificationTracker::postModifiedFilesDidChange()
{
    emit modifiedFilesChanged();
    NotificationCenter::defaultCenter().post(QStringLiteral("ModifiedFilesDidChange"),
                                             QVariant(QStringList(m_modifiedFiles.begin(), m_modifiedFiles.end())));
}
