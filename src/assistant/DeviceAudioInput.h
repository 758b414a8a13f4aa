#pragma once

#include "assistant/AudioInput.h"

#include <memory>

class PulseCapture;

// The default input device of the sound server, read in blocks of 1024 frames. Each start
// connects to the server afresh, so a server that went away and came back is found again; a
// connection lost while recording is reported through `failed`.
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
    std::shared_ptr<PulseCapture> m_capture;
};
