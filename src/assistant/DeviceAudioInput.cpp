#include "assistant/DeviceAudioInput.h"

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace {
constexpr int kFramesPerBlock = 1024;
constexpr int kBytesPerFrame = 2;
constexpr int kBytesPerBlock = kFramesPerBlock * kBytesPerFrame;

const QString kNoAnswer = QStringLiteral("The audio input device does not answer");

QString openFailure(int code)
{
    // No sound server, or one without a source, has nothing to record from.
    if (code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_NOENTITY)
        return QStringLiteral("No audio input device is available");
    if (code == PA_ERR_TIMEOUT)
        return kNoAnswer;
    return QStringLiteral("The audio input device could not be opened (%1)").arg(QString::fromUtf8(pa_strerror(code)));
}
} // namespace

// One recording's connection to the sound server, opened and then read on a thread of its own.
// It only emits; the input it reports to may go away at any time (also while the server has not
// answered yet), and the thread ends once the server answers or after its next block.
class PulseCapture : public QObject
{
    Q_OBJECT
public:
    explicit PulseCapture(const QByteArray &clientName) : m_clientName(clientName) {}
    ~PulseCapture() override
    {
        if (m_stream)
            pa_simple_free(m_stream);
    }

    void run()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(-1);
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = kBytesPerBlock;
        int error = 0;
        // This waits as long as the server takes to answer, or gives up after its own timeout.
        m_stream = pa_simple_new(nullptr, m_clientName.constData(), PA_STREAM_RECORD, nullptr, "Dictation", &spec, nullptr,
                                 &buffer, &error);
        if (!m_stream) {
            if (!stopping)
                emit openFailed(error);
            return;
        }
        if (stopping)
            return;
        emit opened();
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
    void opened();
    void openFailed(int code);
    void samples(const QByteArray &block);
    void lost(const QString &reason);

private:
    const QByteArray m_clientName;
    pa_simple *m_stream = nullptr;
};

DeviceAudioInput::DeviceAudioInput(QObject *parent) : AudioInput(parent)
{
    m_openDeadline.setSingleShot(true);
    m_openDeadline.setInterval(openDeadlineMs);
    connect(&m_openDeadline, &QTimer::timeout, this, [this]() { endOpening(kNoAnswer); });
}

DeviceAudioInput::~DeviceAudioInput()
{
    // An input going away hands on nothing more.
    disconnect(this, nullptr, nullptr, nullptr);
    stop();
}

bool DeviceAudioInput::start(QString *)
{
    stop();
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    m_capture = std::make_shared<PulseCapture>(name.isEmpty() ? QByteArrayLiteral("Orvinta") : name);
    // The capture belongs to no thread's event loop: it is only emitted from, and freed by
    // whichever of its owners lets go last.
    m_capture->moveToThread(nullptr);
    connect(m_capture.get(), &PulseCapture::opened, this, [this]() { endOpening({}); }, Qt::QueuedConnection);
    connect(m_capture.get(), &PulseCapture::openFailed, this, [this](int code) { endOpening(openFailure(code)); },
            Qt::QueuedConnection);
    connect(m_capture.get(), &PulseCapture::samples, this, &AudioInput::audioAvailable, Qt::QueuedConnection);
    connect(m_capture.get(), &PulseCapture::lost, this, [this](const QString &reason) {
        stop();
        emit failed(QStringLiteral("The audio input device was lost (%1)").arg(reason));
    }, Qt::QueuedConnection);
    m_opening = true;
    m_openDeadline.start();
    std::thread([capture = m_capture]() { capture->run(); }).detach();
    return true;
}

void DeviceAudioInput::endOpening(const QString &error)
{
    if (!m_opening)
        return;
    m_opening = false;
    m_openDeadline.stop();
    if (error.isEmpty()) {
        emit opened();
        return;
    }
    // A connection the server makes later is let go on its thread.
    stop();
    emit openFailed(error);
}

void DeviceAudioInput::stop()
{
    m_opening = false;
    m_openDeadline.stop();
    if (!m_capture)
        return;
    m_capture->stopping = true;
    m_capture->disconnect(this);
    m_capture.reset();
}

#include "DeviceAudioInput.moc"
