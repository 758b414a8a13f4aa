/*
 * Loops pwrite and pread from offset zero until the whole requested size is handled, retrying
 * calls cut short by a signal. Because both calls take explicit offsets, neither moves the
 * descriptor's file offset.
 */
#include "platform/WholeFileIo.h"

#include <cerrno>
#include <unistd.h>

bool writeAllAt(int fd, const QByteArray &bytes, int *code)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *code = written < 0 ? errno : ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

bool readAllAt(int fd, qint64 size, QByteArray *bytes, int *code)
{
    bytes->resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t read = ::pread(fd, bytes->data() + done, size_t(size - done), off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            *code = errno;
            return false;
        }
        // End of file before size bytes: the buffer shrinks to what was read, and this still
        // counts as success.
        if (read == 0)
            break;
        done += read;
    }
    bytes->resize(done);
    return true;
}
