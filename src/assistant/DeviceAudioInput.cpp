#include "assistant/DeviceAudioInput.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <atomic>
#include <thread>

#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace {
constexpr int kFramesPerBlock = 1024;
constexpr int kBytesPerFrame = 2;
constexpr int kBytesPerBlock = kFramesPerBlock * kBytesPerFrame;
} // namespace

// One recording's connection to the sound server, read on a thread of its own. It only emits;
// the input it reports to may go away at any time, and the thread ends after its next block.
class PulseCapture : public QObject
{
    Q_OBJECT
public:
    explicit PulseCapture(pa_simple *stream) : m_stream(stream) {}
    ~PulseCapture() override { pa_simple_free(m_stream); }

    void run()
    {
        int error = 0;
        while (!stopping) {
            QByteArray block(kBytesPerBlock, Qt::Uninitialized);
            if (pa_simple_read(m_stream, block.data(), size_t(block.size()), &error) < 0) {
                if (!stopping)
                    emit lost(QString::fromUtf8(pa_strerror(error)));
                return;
            }
            if (!stopping)
                emit samples(block);
        }
    }

    std::atomic<bool> stopping{false};

signals:
    void samples(const QByteArray &block);
    void lost(const QString &reason);

private:
    pa_simple *m_stream;
};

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
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(-1);
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = kBytesPerBlock;
    int code = 0;
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    pa_simple *stream = pa_simple_new(nullptr, name.isEmpty() ? "Orvinta" : name.constData(), PA_STREAM_RECORD,
                                      nullptr, "Dictation", &spec, nullptr, &buffer, &code);
    if (!stream) {
        // No sound server, or one without a source, has nothing to record from.
        if (code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_NOENTITY)
            *error = QStringLiteral("No audio input device is available");
        else
            *error = QStringLiteral("The audio input device could not be opened (%1)").arg(QString::fromUtf8(pa_strerror(code)));
        return false;
    }
    m_capture = std::make_shared<PulseCapture>(stream);
    // The capture belongs to no thread's event loop: it is only emitted from, and freed by
    // whichever of its owners lets go last.
    m_capture->moveToThread(nullptr);
    connect(m_capture.get(), &PulseCapture::samples, this, &AudioInput::audioAvailable, Qt::QueuedConnection);
    connect(m_capture.get(), &PulseCapture::lost, this, [this](const QString &reason) {
        stop();
        emit failed(QStringLiteral("The audio input device was lost (%1)").arg(reason));
    }, Qt::QueuedConnection);
    std::thread([capture = m_capture]() { capture->run(); }).detach();
    return true;
}

void DeviceAudioInput::stop()
{
    if (!m_capture)
        return;
    m_capture->stopping = true;
    m_capture->disconnect(this);
    m_capture.reset();
}

#include "DeviceAudioInput.moc"
