#pragma once

// Collects what the process writes to standard output (the console log), or to another
// descriptor such as standard error, while it lives, or until finish() gives it back. A check
// that fails while the capture lives writes its FAIL line there too: when the capture ends with
// the test failed, what it collected goes on to the stream after all, so the suite's log says
// what failed and what led to it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

class StdoutCapture
{
public:
    explicit StdoutCapture(int fd = STDOUT_FILENO) : m_fd(fd)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~StdoutCapture()
    {
        const bool capturing = m_saved >= 0;
        const QByteArray collected = finish();
        if (capturing && QTest::currentTestFailed()) {
            for (qsizetype written = 0; written < collected.size();) {
                const ssize_t step = ::write(m_fd, collected.constData() + written, size_t(collected.size() - written));
                if (step <= 0)
                    break;
                written += step;
            }
        }
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QByteArray finish()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
        }
        m_file.seek(0);
        return m_file.readAll();
    }
    QString text() { return QString::fromUtf8(finish()); }

    // What has been written so far; the capture goes on.
    QByteArray soFar()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    int m_fd;
    QTemporaryFile m_file;
    int m_saved = -1;
};
