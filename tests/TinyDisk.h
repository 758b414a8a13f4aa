#pragma once

// A small file system of its own (a 256 KiB tmpfs) in a temporary folder, for saves onto a full
// disk. Mounting needs root; where it is not permitted, `mounted()` is false and the test skips.
#include <QByteArray>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/mount.h>

class TinyDisk
{
public:
    TinyDisk()
    {
        if (m_dir.isValid())
            m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                                "size=256k,mode=0777")
                        == 0;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

    // The application's data folder (XDG_DATA_HOME, where recovery copies go) is this disk until
    // the answer goes.
    [[nodiscard]] auto asDataHome() const
    {
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(path()));
        return qScopeGuard([before] { qputenv("XDG_DATA_HOME", before); });
    }

    // Takes every free block: after it, no write that needs a new block succeeds.
    void fill()
    {
        QFile filler(m_dir.path() + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) > 0) {
        }
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
