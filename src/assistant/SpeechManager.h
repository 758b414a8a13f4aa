#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

class AudioInput;
class SpeechRecognizer;
class WebView;

// Dictation for the assistant page: audio from an input into the speech recogniser (on a worker
// thread), results reported through `onTranscriptUpdate`, and the recording state pushed into
// the assistant page it was handed. Main thread only.
class SpeechManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY isAuthorizedChanged)

public:
    using AudioInputFactory = std::function<AudioInput *()>;
    using ModelLocator = std::function<std::optional<QString>()>;
    // The assistant page the recording state goes to, asked each time (none: it goes nowhere).
    using AssistantPage = std::function<WebView *()>;

    // `audioInputs` makes the input of each recording (the default input device when none);
    // `customModel` names the custom language model's location (the one in the application's
    // data folder when none); `assistantPage` answers the page that hears the recording state.
    explicit SpeechManager(AudioInputFactory audioInputs = {}, const QString &modelDirectory = {},
                           ModelLocator customModel = {}, AssistantPage assistantPage = {}, QObject *parent = nullptr);
    ~SpeechManager() override;

    // The process's dictation: the one the application set up (see setShared), else one made
    // on first use that tells no page.
    static SpeechManager *shared();
    // Makes `manager` the process's dictation (the application does, at start-up).
    static void setShared(SpeechManager *manager);

    bool isRecording() const { return m_isRecording; }
    // A start waits for its audio input to open (the device has not answered yet): recording
    // begins once it does; a stop drops the start.
    bool isStarting() const { return m_isStarting; }
    QString transcript() const { return m_transcript; }
    std::optional<QString> error() const { return m_error; }
    // The speech model is there. Whether an input device answers is found only when a recording
    // starts (off the window's thread), never at creation.
    bool isAuthorized() const { return m_isAuthorized; }

    // Where a custom language model is looked for; used when a file is there.
    std::optional<QString> customLanguageModelURL() const;
    // The language model of the running or last recording (for diagnostics).
    QString languageModelInUse() const { return m_languageModelInUse; }

    // Starts a recording; false with `error` set when the audio input cannot start, in which
    // case nothing of the attempt is left behind. An input that opens later leaves the start
    // waiting (isStarting); its failure is said through `error` and `failed` as that of a start.
    bool startRecording(QString *error);
    // Stops a running recording (its final result still arrives), else starts one; while a
    // start waits for its input, it waits on.
    void toggleRecording();
    // Drops the running recognition; its late results are ignored.
    void cancelRecognition();
    // The assistant page's stop: cancels the recognition, stops the audio, clears the state;
    // drops a start that waits for its input.
    void stopRecording();
    // The script that tells a page whether dictation records.
    static QString recordingStateScript(bool recording);

    std::function<void(const QString &text, bool isFinal)> onTranscriptUpdate;

signals:
    void isRecordingChanged();
    void isStartingChanged();
    void transcriptChanged();
    void errorChanged();
    // A recording the user asked for could not start or broke off; the text says why, for the
    // window to show.
    void failed(const QString &message);
    void isAuthorizedChanged();
    // A recognition result was accepted.
    void transcriptUpdated(const QString &text, bool isFinal);
    // The results of a dictation are over, however it ended (its final result, a stop, a cancel,
    // a failure, a new start): whatever it inserted stays, and the next result begins anew.
    void transcriptEnded();

    // To the recogniser on its thread.
    void recognizerBegin(int session, const QString &languageModel);
    void recognizerFeed(int session, const QByteArray &samples);
    void recognizerFinish(int session);
    void recognizerCancel(int session);

private:
    void setIsRecording(bool on);
    void setIsStarting(bool on);
    // Tells the assistant page, on a later turn, whether dictation records.
    void pushRecordingState();
    // The input of `session` records: the start is complete.
    void completeStart(int session);
    // The start of `session` failed; `error` says why.
    void failStart(int session, const QString &error);
    void reportStartFailure(const QString &error);
    void setError(const std::optional<QString> &error);
    void handleResult(int session, const QString &text, bool isFinal);
    void handleFailure(int session, const QString &message);
    // The audio input broke off while recording.
    void handleInputLost(const QString &message);
    void endAudio();
    void teardown();
    // No more results of the running dictation are taken.
    void closeSession();
    void checkAuthorization();
    // Runs a script in the assistant page, when there is one.
    void evaluateInAssistantPage(const QString &script) const;

    AudioInputFactory m_audioInputs;
    QString m_modelDirectory;
    ModelLocator m_customModel;
    AssistantPage m_assistantPage;
    QThread m_worker;
    SpeechRecognizer *m_recognizer = nullptr;
    QPointer<AudioInput> m_input;

    int m_session = 0;
    bool m_sessionOpen = false;
    bool m_isRecording = false;
    bool m_isStarting = false;
    QString m_transcript;
    std::optional<QString> m_error;
    bool m_isAuthorized = false;
    bool m_manualEditingOccurred = false;
    QString m_languageModelInUse;
};
