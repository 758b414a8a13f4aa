#include "assistant/DeviceAudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {
constexpr int kFramesPerBlock = 1024;
constexpr int kBytesPerFrame = 2;
} // namespace

DeviceAudioInput::DeviceAudioInput(QObject *parent) : AudioInput(parent) {}

DeviceAudioInput::~DeviceAudioInput()
{
    stop();
}

bool DeviceAudioInput::hasInputDevice()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

bool DeviceAudioInput::start(QString *error)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        *error = QStringLiteral("No audio input device is available");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        *error = QStringLiteral("The audio input device cannot record 16 kHz mono audio");
        return false;
    }
    m_source = new QAudioSource(device, format, this);
    m_source->setBufferSize(kFramesPerBlock * kBytesPerFrame * 4);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        *error = QStringLiteral("The audio input device could not be opened");
        stop();
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, [this]() {
        if (!m_device)
            return;
        while (m_device->bytesAvailable() >= kFramesPerBlock * kBytesPerFrame)
            emit audioAvailable(m_device->read(kFramesPerBlock * kBytesPerFrame));
    });
    connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            emit finished();
    });
    return true;
}

void DeviceAudioInput::stop()
{
    if (!m_source)
        return;
    QAudioSource *source = m_source;
    m_source = nullptr;
    m_device = nullptr;
    source->disconnect(this);
    source->stop();
    source->deleteLater();
}
