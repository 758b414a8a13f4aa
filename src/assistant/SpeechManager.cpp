/*
 * Runs dictation: an audio input from a factory feeds samples, through queued signals, to a
 * recogniser living on a worker thread, and the recogniser's results go to listeners and the
 * assistant page. Each recording gets a new session number. Every callback from the input or the
 * recogniser compares its session with the current one, and checks that a session is open, so
 * signals arriving late from an earlier recording are dropped. startRecording, completeStart and
 * failStart cover an input that answers later, teardown releases the input and closes the session,
 * and each assignment of the recording flag is pushed to the page as a script.
 */
#include "assistant/SpeechManager.h"

#include "platform/ConsoleLog.h"
#include "assistant/DeviceAudioInput.h"
#include "assistant/SpeechRecognizer.h"
#include "platform/WebView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kCategory = QStringLiteral("SpeechManager");

void log(const QString &line)
{
    consoleLog(line, kCategory);
}

// A QPointer, so shared() builds a fresh manager once the shared one has been destroyed.
QPointer<SpeechManager> sharedInstance;
} // namespace

SpeechManager::SpeechManager(AudioInputFactory audioInputs, const QString &modelDirectory, ModelLocator customModel,
                             AssistantPage assistantPage, QObject *parent)
    : QObject(parent),
      m_audioInputs(std::move(audioInputs)),
      m_modelDirectory(modelDirectory.isEmpty() ? SpeechRecognizer::defaultModelDirectory() : modelDirectory),
      m_customModel(std::move(customModel)),
      m_assistantPage(std::move(assistantPage))
{
    // Without a factory, each recording opens a new DeviceAudioInput.
    if (!m_audioInputs)
        m_audioInputs = []() -> AudioInput * { return new DeviceAudioInput; };
    m_recognizer = new SpeechRecognizer(m_modelDirectory);
    // The recogniser's slots run on m_worker, reached through the connections below, which queue
    // across threads; the worker thread deletes it once it finishes.
    m_recognizer->moveToThread(&m_worker);
    connect(&m_worker, &QThread::finished, m_recognizer, &QObject::deleteLater);
    connect(this, &SpeechManager::recognizerBegin, m_recognizer, &SpeechRecognizer::begin);
    connect(this, &SpeechManager::recognizerFeed, m_recognizer, &SpeechRecognizer::feed);
    connect(this, &SpeechManager::recognizerFinish, m_recognizer, &SpeechRecognizer::finish);
    connect(this, &SpeechManager::recognizerCancel, m_recognizer, &SpeechRecognizer::cancel);
    connect(m_recognizer, &SpeechRecognizer::result, this, &SpeechManager::handleResult);
    connect(m_recognizer, &SpeechRecognizer::failed, this, &SpeechManager::handleFailure);
    // A started signal can come after a newer recording has begun, so the model name is kept only
    // for the current session.
    connect(m_recognizer, &SpeechRecognizer::started, this, [this](int session, const QString &model) {
        if (session == m_session)
            m_languageModelInUse = model;
    });
    m_worker.setObjectName(QStringLiteral("Speech recognition"));
    m_worker.start();
    // Queued, so the check runs only after the constructor has returned and the event loop takes
    // it.
    QMetaObject::invokeMethod(this, &SpeechManager::checkAuthorization, Qt::QueuedConnection);
}

SpeechManager::~SpeechManager()
{
    if (m_input) {
        m_input->stop();
        delete m_input;
    }
    m_worker.quit();
    // Blocks until the recognition thread has stopped, so no recogniser slot still runs once the
    // manager is gone.
    m_worker.wait();
}

SpeechManager *SpeechManager::shared()
{
    // Built with every default: device input, default model folder, the application-data custom
    // model and no page callback, so its page scripts go nowhere.
    if (!sharedInstance)
        sharedInstance = new SpeechManager({}, {}, {}, {}, QCoreApplication::instance());
    return sharedInstance;
}

void SpeechManager::setShared(SpeechManager *manager)
{
    // Passing null makes the next shared() call build its own manager.
    sharedInstance = manager;
}

void SpeechManager::evaluateInAssistantPage(const QString &script) const
{
    // The script is dropped when there is no page callback or the callback returns no view.
    if (WebView *view = m_assistantPage ? m_assistantPage() : nullptr)
        view->evaluateJavaScript(script);
}

void SpeechManager::checkAuthorization()
{
    // Recognition needs the model on disk. The sound server is not asked here, on the window's
    // thread: one that hangs would hold up the window. Whether there is something to listen to
    // is found when Dictate is pressed, by the input opening on a thread of its own.
    const bool model = SpeechRecognizer::modelPresent(m_modelDirectory);
    if (model) {
        m_isAuthorized = true;
        emit isAuthorizedChanged();
        log(QStringLiteral("🎤 Speech recognition authorized"));
        return;
    }
    m_isAuthorized = false;
    emit isAuthorizedChanged();
    setError(QStringLiteral("Speech recognition restricted"));
    log(QStringLiteral("❌ Speech recognition restricted"));
}

std::optional<QString> SpeechManager::customLanguageModelURL() const
{
    // A locator given at construction decides alone, even when it answers none.
    if (m_customModel)
        return m_customModel();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return std::nullopt;
    // For example, a data folder "/data/App" gives "/data/App/CustomLanguageModel"; startRecording
    // uses it only when that path is an existing file.
    return folder + QStringLiteral("/CustomLanguageModel");
}

QString SpeechManager::recordingStateScript(bool recording)
{
    const QString b = recording ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("    (function() {\n        window.isRecording = ") + b
           + QStringLiteral(";\n        const event = new CustomEvent('speechStateChange', { detail: { isRecording: ") + b
           + QStringLiteral(" } });\n        window.dispatchEvent(event);\n    })();");
}

void SpeechManager::setIsRecording(bool on)
{
    // The signal fires only on a real change, but the page is told on every call.
    const bool changed = m_isRecording != on;
    m_isRecording = on;
    if (changed)
        emit isRecordingChanged();
    // Every assignment tells the page.
    pushRecordingState();
}

void SpeechManager::pushRecordingState()
{
    // With the value current when the push runs.
    QPointer<SpeechManager> self(this);
    // Queued, and reading m_isRecording only when it runs, so two quick assignments both push the
    // final value; the QPointer covers a manager destroyed in between.
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (self)
                self->evaluateInAssistantPage(recordingStateScript(self->m_isRecording));
        },
        Qt::QueuedConnection);
}

void SpeechManager::setIsStarting(bool on)
{
    if (m_isStarting == on)
        return;
    m_isStarting = on;
    emit isStartingChanged();
}

void SpeechManager::setError(const std::optional<QString> &error)
{
    m_error = error;
    emit errorChanged();
}

void SpeechManager::teardown()
{
    // The input is unhooked before it is stopped, so its own finished or failed signals no longer
    // reach this session's handlers. deleteLater is used because teardown can run inside one of
    // the input's signals, such as openFailed through failStart.
    if (m_input) {
        AudioInput *input = m_input;
        m_input = nullptr;
        input->disconnect(this);
        input->stop();
        input->deleteLater();
    }
    setIsStarting(false);
    closeSession();
}

void SpeechManager::closeSession()
{
    // transcriptEnded is emitted at most once per session.
    if (!m_sessionOpen)
        return;
    m_sessionOpen = false;
    emit transcriptEnded();
}

bool SpeechManager::startRecording(QString *error)
{
    // A recognition still running (a stop whose final result has not come) is dropped, and the
    // input of any earlier recording goes before a new one is opened.
    if (m_sessionOpen)
        emit recognizerCancel(m_session);
    teardown();

    // Raising the number turns every session captured by an older input's lambdas into a stale
    // one.
    const int session = ++m_session;
    AudioInput *input = m_audioInputs();
    // error must point to a string; toggleRecording passes its own.
    if (!input) {
        *error = QStringLiteral("No audio input is available");
        return false;
    }
    connect(input, &AudioInput::opened, this, [this, session]() { completeStart(session); });
    connect(input, &AudioInput::openFailed, this, [this, session](const QString &message) { failStart(session, message); });
    connect(input, &AudioInput::audioAvailable, this, [this, session](const QByteArray &samples) {
        // Samples are passed on only while this session is current and still open.
        if (session == m_session && m_sessionOpen)
            emit recognizerFeed(session, samples);
    });
    connect(input, &AudioInput::finished, this, [this, session]() {
        if (session == m_session && m_sessionOpen)
            endAudio();
    });
    connect(input, &AudioInput::failed, this, [this, session](const QString &message) {
        if (session == m_session && m_sessionOpen)
            handleInputLost(message);
    });

    std::optional<QString> custom = customLanguageModelURL();
    if (custom && !QFileInfo(*custom).isFile())
        custom.reset();
    m_languageModelInUse.clear();
    // Begin is queued to the worker before the input can deliver any samples, so the recogniser
    // sees begin before any feed of this session.
    emit recognizerBegin(session, custom.value_or(QString()));
    m_sessionOpen = true;
    m_input = input;

    // A start that fails at once; an input that opens later reports through openFailed instead.
    if (!input->start(error)) {
        // Nothing of the failed attempt stays: the next start begins from scratch.
        emit recognizerCancel(session);
        teardown();
        return false;
    }
    // The rest happens in completeStart (opened) or failStart (openFailed).
    if (input->isOpening()) {
        // The device answers in its own time; the window is not held up meanwhile.
        setIsStarting(true);
        log(QStringLiteral("🎤 Opening the audio input device"));
        return true;
    }
    // The input opened at once, so the recording begins now.
    completeStart(session);
    return true;
}

void SpeechManager::completeStart(int session)
{
    // The session went stale, or teardown already released the input.
    if (session != m_session || !m_input)
        return;
    // m_sessionOpen is false here when cancelRecognition ran while the device was still opening.
    if (!m_sessionOpen) {
        // The recognition was cancelled while the device had not answered: nothing records.
        teardown();
        return;
    }
    setIsStarting(false);
    // Cleared so that handleResult passes results again after a cancellation.
    m_manualEditingOccurred = false;
    setIsRecording(true);
    setError(std::nullopt);
    m_transcript.clear();
    emit transcriptChanged();
    QMetaObject::invokeMethod(
        this,
        [this]() {
            evaluateInAssistantPage(
                QStringLiteral("    (function() {\n        window.manualEditingOccurred = false;\n    })();"));
        },
        Qt::QueuedConnection);
    log(QStringLiteral("🎤 Started recording"));
}

void SpeechManager::failStart(int session, const QString &error)
{
    // An openFailed that comes after the input has opened, or for a stale session, is ignored.
    if (session != m_session || !m_isStarting)
        return;
    // Nothing of the failed attempt stays: the next start begins from scratch.
    emit recognizerCancel(session);
    teardown();
    reportStartFailure(error);
}

void SpeechManager::reportStartFailure(const QString &error)
{
    setError(QStringLiteral("Failed to start recording: ") + error);
    log(QStringLiteral("❌ Failed to start recording: ") + error);
    emit failed(QStringLiteral("Dictation could not start: ") + error + QLatin1Char('.'));
}

void SpeechManager::endAudio()
{
    // The recogniser still delivers the final result of what it heard.
    if (m_input)
        m_input->stop();
    // The session stays open, so the final result still passes handleResult, which then tears it
    // down.
    emit recognizerFinish(m_session);
}

void SpeechManager::handleInputLost(const QString &message)
{
    // What was heard up to the loss still becomes the final result.
    endAudio();
    // The recording flag drops at once, while the session lasts until the final result or a
    // failure arrives.
    setIsRecording(false);
    setError(message);
    log(QStringLiteral("❌ Recording stopped: ") + message);
    emit failed(QStringLiteral("Dictation stopped: ") + message + QLatin1Char('.'));
}

void SpeechManager::toggleRecording()
{
    if (m_isRecording) {
        // Toggling off finishes rather than cancels, so what was heard becomes the final result.
        endAudio();
        setIsRecording(false);
        log(QStringLiteral("🎤 Stopped recording"));
        return;
    }
    if (m_isStarting) {
        // Dictate again while the device has not answered: the start under way goes on.
        log(QStringLiteral("🎤 Still waiting for the audio input device"));
        return;
    }
    QString error;
    // reportStartFailure sets the error, logs it and emits failed.
    if (!startRecording(&error))
        reportStartFailure(error);
}

void SpeechManager::cancelRecognition()
{
    // The flag blocks every later result, even of this session, until completeStart clears it.
    m_manualEditingOccurred = true;
    if (m_sessionOpen)
        emit recognizerCancel(m_session);
    closeSession();
    log(QStringLiteral("🎤 Cancelled recognition task"));
}

void SpeechManager::stopRecording()
{
    // Nothing happens while idle, for example when the page asks to stop twice.
    if (!m_isRecording && !m_isStarting)
        return;
    // Unlike toggling off, stopping discards what was heard: no final result reaches the page.
    cancelRecognition();
    teardown();
    setIsRecording(false);
    log(QStringLiteral("🎤 Stopped recording"));
}

void SpeechManager::handleResult(int session, const QString &text, bool isFinal)
{
    // Results of an earlier or cancelled recording never reach the page.
    if (session != m_session || !m_sessionOpen || m_manualEditingOccurred)
        return;
    m_transcript = text;
    emit transcriptChanged();
    if (onTranscriptUpdate)
        onTranscriptUpdate(text, isFinal);
    emit transcriptUpdated(text, isFinal);
    // Partial results only update the transcript; the final one ends the session and clears the
    // recording flag.
    if (!isFinal)
        return;
    teardown();
    setIsRecording(false);
}

void SpeechManager::handleFailure(int session, const QString &message)
{
    // A failure of a stale or already closed session changes nothing.
    if (session != m_session || !m_sessionOpen)
        return;
    teardown();
    setIsRecording(false);
    setError(message);
    log(QStringLiteral("❌ Speech recognition error: ") + message);
    emit failed(QStringLiteral("Dictation stopped: ") + message);
}
