#pragma once

// While it lives, a folder takes no writes: it is bind-mounted read-only over itself (writes fail
// with "Read-only file system", for root as well). Mounting needs root; where it is not
// permitted, `active()` is false and the test skips.
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        if (::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) != 0)
            return;
        m_mounted = true;
        m_active = ::mount(nullptr, m_folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder() { release(); }
    bool active() const { return m_active; }
    void release()
    {
        if (std::exchange(m_mounted, false))
            ::umount2(m_folder.constData(), MNT_DETACH);
        m_active = false;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_active = false;
};
