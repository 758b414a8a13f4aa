/*
 * Keeps the recent files list in memory and stores the whole list in Preferences after each
 * change. Adds and moves called off the main thread are queued onto the application's thread. An
 * add is further deferred to a zero-delay timer; until it runs, the path sits in
 * m_filesBeingAdded, so a repeated add in the meantime is dropped. Every callback is optional and
 * is checked before it is called.
 */
#include "documents/RecentFilesManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {
bool onMainThread()
{
    // With no application instance this is false, so add and move take the queued path.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

RecentFilesManager::RecentFilesManager(const QString &key, int maximum, QObject *parent)
    : QObject(parent), m_key(key), m_maximum(maximum)
{
}

bool RecentFilesManager::hasNewerRecoveryCopy(const QString &path) const
{
    if (!recoveryFileLocator)
        return false;
    const std::optional<QString> copy = recoveryFileLocator(path);
    if (!copy)
        return false;
    const QFileInfo recovery(*copy);
    const QFileInfo file(path);
    // True only when both files exist and the copy is strictly newer; equal times give false.
    return recovery.exists() && file.exists() && recovery.lastModified() > file.lastModified();
}

void RecentFilesManager::loadRecentFiles()
{
    Preferences &prefs = Preferences::standard();
    if (!prefs.contains(m_key))
        return;
    const QVariant stored = prefs.value(m_key);
    // Anything but an array of strings counts as no stored list.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return;
    QStringList paths;
    for (const QVariant &item : stored.toList()) {
        // One non-string item rejects the whole stored list, and the current list is left as it
        // is.
        if (item.typeId() != QMetaType::QString)
            return;
        paths << item.toString();
    }
    // An empty stored array clears the list without calling any callback.
    if (paths.isEmpty()) {
        m_recentFiles.clear();
        return;
    }
    // These reports run before the list is replaced, so a callback reading recentFiles() still
    // sees the old list.
    for (const QString &path : paths)
        if (onFileModified && hasNewerRecoveryCopy(path))
            onFileModified(path);
    m_recentFiles = paths;
    if (onFileIndexed)
        for (const QString &path : std::as_const(m_recentFiles))
            onFileIndexed(path);
}

void RecentFilesManager::save()
{
    Preferences::standard().setValue(m_key, QVariant(m_recentFiles));
}

void RecentFilesManager::addRecentFile(const QString &path, std::function<void()> completion)
{
    // The guard lets the queued call or the timer do nothing once the manager is destroyed.
    QPointer<RecentFilesManager> self(this);
    if (!onMainThread()) {
        QMetaObject::invokeMethod(
            qApp, [self, path, completion]() {
                if (self)
                    self->addRecentFile(path, completion);
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_recentFiles.contains(path) || m_filesBeingAdded.contains(path))
        return;
    m_filesBeingAdded.insert(path);
    QTimer::singleShot(0, this, [self, path, completion]() {
        if (!self)
            return;
        // Checked again because a load or a replacement may have listed the path before the timer
        // fired.
        if (!self->m_recentFiles.contains(path)) {
            self->m_recentFiles.prepend(path);
            // Example: maximum 10 with 10 listed; the prepend makes 11, and mid(0, 10) drops the
            // oldest.
            if (self->m_recentFiles.size() > self->m_maximum)
                self->m_recentFiles = self->m_recentFiles.mid(0, self->m_maximum);
            self->save();
            NotificationCenter::defaultCenter().post(recentFilesDidChange);
            if (completion)
                completion();
            // Checked again since completion may have destroyed the manager.
            if (self && self->onListStored)
                self->onListStored({path});
            if (self && self->onFileIndexed)
                self->onFileIndexed(path);
        }
        // The pending mark goes even when the path was already listed, so a later add of a path no
        // longer listed can proceed.
        if (self)
            self->m_filesBeingAdded.remove(path);
    });
}

void RecentFilesManager::moveRecentFileToFront(const QString &path)
{
    if (!onMainThread()) {
        QPointer<RecentFilesManager> self(this);
        QMetaObject::invokeMethod(
            qApp, [self, path]() {
                if (self)
                    self->moveRecentFileToFront(path);
            },
            Qt::QueuedConnection);
        return;
    }
    const qsizetype index = m_recentFiles.indexOf(path);
    // A path that is not listed changes nothing: no save, no post.
    if (index < 0)
        return;
    m_recentFiles.removeAt(index);
    m_recentFiles.prepend(path);
    save();
    NotificationCenter::defaultCenter().post(recentFilesDidChange);
    if (onRecentFilesChanged)
        onRecentFilesChanged();
    if (onListStored)
        onListStored({path});
}

void RecentFilesManager::clearRecentFiles()
{
    m_recentFiles.clear();
    m_filesBeingAdded.clear();
    save();
    NotificationCenter::defaultCenter().post(recentFilesDidChange);
    if (onRecentFilesChanged)
        onRecentFilesChanged();
}

void RecentFilesManager::replaceAndSave(const QStringList &files)
{
    // The pending set is left as it is, and nothing is posted.
    m_recentFiles = files;
    save();
    if (onListStored)
        onListStored({});
}
