#include "assistant/DeviceAudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>

namespace {
constexpr int kFramesPerBlock = 1024;
constexpr int kBytesPerFrame = 2;
constexpr int kBytesPerBlock = kFramesPerBlock * kBytesPerFrame;
} // namespace

DeviceAudioInput::DeviceAudioInput(QObject *parent) : AudioInput(parent) {}

DeviceAudioInput::~DeviceAudioInput()
{
    // An input going away hands on nothing more.
    disconnect(this, nullptr, nullptr, nullptr);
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
    m_source->setBufferSize(kBytesPerBlock * 4);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        *error = QStringLiteral("The audio input device could not be opened");
        stop();
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, &DeviceAudioInput::collect);
    connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            emit finished();
    });
    return true;
}

void DeviceAudioInput::collect()
{
    // The device in push mode need not say how much it holds (PulseAudio's reports nothing
    // while samples are waiting), so everything it gives is taken and cut into blocks here.
    if (!m_device)
        return;
    m_pending += m_device->readAll();
    qsizetype offset = 0;
    while (m_pending.size() - offset >= kBytesPerBlock) {
        emit audioAvailable(m_pending.mid(offset, kBytesPerBlock));
        offset += kBytesPerBlock;
    }
    m_pending.remove(0, offset);
}

void DeviceAudioInput::stop()
{
    if (!m_source)
        return;
    // What was heard up to the stop still counts: the last words are often in it.
    collect();
    const qsizetype whole = m_pending.size() - m_pending.size() % kBytesPerFrame;
    if (whole > 0)
        emit audioAvailable(m_pending.left(whole));
    m_pending.clear();
    QAudioSource *source = m_source;
    m_source = nullptr;
    m_device = nullptr;
    source->disconnect(this);
    source->stop();
    source->deleteLater();
}
