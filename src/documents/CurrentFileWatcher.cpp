#include "documents/CurrentFileWatcher.h"

#include <QFileInfo>

CurrentFileWatcher::CurrentFileWatcher(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleDelayMs);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CurrentFileWatcher::pathEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CurrentFileWatcher::pathEvent);
    connect(&m_settle, &QTimer::timeout, this, [this]() {
        rearm();
        if (m_path)
            emit changedOnDisk(*m_path);
    });
}

void CurrentFileWatcher::watch(const std::optional<QString> &path)
{
    if (path == m_path)
        return;
    m_settle.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_path = path;
    rearm();
}

void CurrentFileWatcher::rearm()
{
    if (!m_path)
        return;
    const QString folder = QFileInfo(*m_path).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    // A replaced file is a new file: the watch of the old one ended with it.
    if (!m_watcher.files().contains(*m_path) && QFileInfo::exists(*m_path))
        m_watcher.addPath(*m_path);
}

void CurrentFileWatcher::pathEvent()
{
    // The folder also changes when other files in it do: the listener finds those unchanged.
    rearm();
    m_settle.start();
}
