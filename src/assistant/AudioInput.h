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

    // Starts delivering audio; false with `error` set when it cannot. An input that takes its
    // time to open (a device behind a sound server that may not answer) returns true at once
    // and is opening until it says `opened` or `openFailed`; the caller's thread never waits.
    virtual bool start(QString *error) = 0;
    // Stops delivering audio, or opening; safe to call when not started. Nothing is said after.
    virtual void stop() = 0;
    // Whether the started input has still to say `opened` or `openFailed`.
    virtual bool isOpening() const { return false; }

signals:
    void audioAvailable(const QByteArray &samples);
    // The input that was opening delivers audio from now on.
    void opened();
    // The input that was opening could not open; the text says why. Nothing more comes.
    void openFailed(const QString &message);
    // The source has no more audio to give (a recording that ran out).
    void finished();
    // The source broke off (a device that went away): what it gave still counts, nothing more
    // comes. The text says what happened.
    void failed(const QString &message);
};
