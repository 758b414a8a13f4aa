#include "documents/RecentFilesManager.h"

#include "platform/Preferences.h"

RecentFilesManager::RecentFilesManager(const QString &key, int maximum, QObject *parent)
    : QObject(parent), m_key(key), m_maximum(maximum)
{
}

void RecentFilesManager::loadRecentFiles()
{
    m_recentFiles = Preferences::standard().stringList(m_key);
}
