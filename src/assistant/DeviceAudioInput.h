#pragma once

#include "assistant/AudioInput.h"

#include <QPointer>

class QAudioSource;
class QIODevice;

// The default input device, read in blocks of 1024 frames.
class DeviceAudioInput : public AudioInput
{
    Q_OBJECT
public:
    explicit DeviceAudioInput(QObject *parent = nullptr);
    ~DeviceAudioInput() override;

    bool start(QString *error) override;
    void stop() override;

    // Whether the system has any input device.
    static bool hasInputDevice();

private:
    // Takes what the device holds and hands it on in whole blocks.
    void collect();

    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_device;
    // Samples read but not yet a whole block.
    QByteArray m_pending;
};
