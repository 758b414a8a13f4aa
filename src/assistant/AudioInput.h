#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A source of live audio for dictation: 16 kHz, mono, signed 16-bit little-endian samples.
// The microphone is one; tests hand in recorded speech.
class AudioInput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts delivering audio; false with `error` set when it cannot.
    virtual bool start(QString *error) = 0;
    // Stops delivering audio; safe to call when not started.
    virtual void stop() = 0;

signals:
    void audioAvailable(const QByteArray &samples);
    // The source has no more audio to give (a recording that ran out).
    void finished();
    // The source broke off (a device that went away): what it gave still counts, nothing more
    // comes. The text says what happened.
    void failed(const QString &message);
};
