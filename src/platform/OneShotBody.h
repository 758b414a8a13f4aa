#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be read once only. The network layer sends a request again by itself
// when its connection closes before an answer; for a request that creates something that could
// make a second one, so its body cannot be rewound and such a request fails instead (the caller
// then reads what arrived).
class OneShotBody : public QIODevice
{
public:
    OneShotBody(const QByteArray &bytes, QObject *parent);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};
