#pragma once

#include "assistant/AudioInput.h"

#include <QTimer>
#include <memory>

class PulseCapture;

// The default input device of the sound server, read in blocks of 1024 frames. Each start
// connects to the server afresh, so a server that went away and came back is found again; a
// connection lost while recording is reported through `failed`. The connection is opened on a
// thread of its own: a server that does not answer holds up no window, and after a while the
// start gives up, saying so.
class DeviceAudioInput : public AudioInput
{
    Q_OBJECT
public:
    explicit DeviceAudioInput(QObject *parent = nullptr);
    ~DeviceAudioInput() override;

    bool start(QString *error) override;
    void stop() override;
    bool isOpening() const override { return m_opening; }

    // How long a start waits for the sound server before it gives up.
    static constexpr int openDeadlineMs = 10000;

private:
    // The opening ended; `error` is empty when the device records.
    void endOpening(const QString &error);

    std::shared_ptr<PulseCapture> m_capture;
    bool m_opening = false;
    QTimer m_openDeadline;
};
