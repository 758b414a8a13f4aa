/*
 * Serves a fixed byte array once, front to back, as a read-only sequential device that cannot
 * rewind.
 */
#include "platform/OneShotBody.h"

#include <cstring>

OneShotBody::OneShotBody(const QByteArray &bytes, QObject *parent) : QIODevice(parent), m_bytes(bytes)
{
    open(ReadOnly);
}

qint64 OneShotBody::bytesAvailable() const
{
    // This counts the unread bytes plus whatever QIODevice has already buffered.
    return m_bytes.size() - m_read + QIODevice::bytesAvailable();
}

qint64 OneShotBody::readData(char *data, qint64 maxSize)
{
    // At the end count becomes 0, so no more bytes are read.
    const qint64 count = qMin(maxSize, qint64(m_bytes.size()) - m_read);
    memcpy(data, m_bytes.constData() + m_read, size_t(count));
    m_read += count;
    return count;
}
