// Dictation through a real audio device: a private PulseAudio server (tests/run-with-audio.sh)
// whose microphone is a pipe this suite speaks into, recorded by QAudioSource on the default
// input, recognised by pocketsphinx and typed into the assistant test page.

#include "assistant/AssistantFixture.h"
#include "assistant/DeviceAudioInput.h"
#include "assistant/SpeechManager.h"
#include "assistant/SynthesizedSpeech.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBytesPerSecond = 16000 * 2;

// The private server's microphone, in a quiet room: it hears nothing until it is given words,
// which it delivers at the pace they are spoken, between a moment of silence before them and a
// shorter one after. So the recogniser hears the same audio for the same words however busy the
// machine is: never the seconds of silence more that a slow start or a late stop would add to
// a microphone that never falls quiet (they change what it makes of the words). What finds no
// room in the pipe waits for the next turn.
class Microphone : public QObject
{
public:
    ~Microphone() override
    {
        if (m_pipe >= 0)
            ::close(m_pipe);
    }

    bool open()
    {
        if (!reopen())
            return false;
        m_clock.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &Microphone::deliver);
        m_timer.start();
        return true;
    }

    // Opens the server's pipe again (a new server makes a new one); false when there is none.
    bool reopen()
    {
        if (m_pipe >= 0)
            ::close(m_pipe);
        const QByteArray path = qgetenv("ORVINTA_TEST_SPEECH_FIFO");
        m_pipe = path.isEmpty() ? -1 : ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return m_pipe >= 0;
    }

    void say(const QByteArray &samples)
    {
        m_speech += QByteArray(2 * kBytesPerSecond, '\0') + samples + QByteArray(kBytesPerSecond / 2, '\0');
    }
    // Whether everything it was given has been delivered.
    bool saidAll() const { return m_speech.isEmpty(); }

private:
    void deliver()
    {
        // Catches up after a late tick, so the words keep their pace on a busy machine.
        const qint64 now = m_clock.elapsed() * kBytesPerSecond / 1000;
        qint64 due = now - m_elapsedBytes;
        due -= due % 2;
        if (m_pipe < 0 || m_speech.isEmpty()) {
            m_elapsedBytes = now - now % 2; // nothing is owed for a quiet while
            return;
        }
        if (due <= 0)
            return;
        const QByteArray chunk = m_speech.left(due);
        // Pieces of at most PIPE_BUF bytes go in whole or not at all, so samples stay aligned.
        qsizetype written = 0;
        while (written < chunk.size()) {
            const qsizetype piece = std::min<qsizetype>(chunk.size() - written, PIPE_BUF);
            if (::write(m_pipe, chunk.constData() + written, size_t(piece)) != piece)
                break;
            written += piece;
        }
        m_elapsedBytes += written;
        m_speech.remove(0, written);
    }

    int m_pipe = -1;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_elapsedBytes = 0;
    QByteArray m_speech;
};

// Holds a sound server stopped, as a hung one is, while it lives (and no longer).
class HungServer
{
public:
    explicit HungServer(qint64 pid) : m_pid(pid), m_stopped(pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0) {}
    ~HungServer() { goOn(); }
    HungServer(const HungServer &) = delete;
    HungServer &operator=(const HungServer &) = delete;

    bool stopped() const { return m_stopped; }
    void goOn()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    qint64 m_pid;
    bool m_stopped;
};

} // namespace

class TestDictationDevice : public QObject
{
    Q_OBJECT

private:
    Microphone microphone;
    QByteArray speech;
    // The sound server this suite started in place of the one it stopped.
    QProcess restartedServer;

    static bool serverAnswers() { return QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0; }

    // The sound server running now: the one this suite started, else the one it was given.
    qint64 serverProcess() const
    {
        if (restartedServer.state() == QProcess::Running)
            return restartedServer.processId();
        return qEnvironmentVariableIntValue("ORVINTA_TEST_AUDIO_SERVER_PID");
    }

private slots:
    void initTestCase()
    {
        // A write into the pipe of a server that went away fails instead of ending the suite.
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY2(microphone.open(), "no private audio server: run through tests/run-with-audio.sh");
        // Words the recogniser hears reliably in this voice once the microphone has heard a
        // moment of silence.
        speech = Speech::synthesize(QStringLiteral("hello world"), QStringLiteral("en-us"));
        QVERIFY(speech.size() > kBytesPerSecond / 2);
    }

    // The device hands on every sample it records, unchanged and in order, in blocks of 1024
    // frames; what is left of a block comes at the stop.
    void deviceHandsOnEverySample()
    {
        DeviceAudioInput input;
        QByteArray heard;
        QList<qsizetype> blocks;
        connect(&input, &AudioInput::audioAvailable, this, [&](const QByteArray &samples) {
            heard += samples;
            blocks << samples.size();
        });
        QSignalSpy opened(&input, &AudioInput::opened);
        QString error;
        QVERIFY2(input.start(&error), qPrintable(error));
        // The server answers in its own time; then the device records.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 60000);
        QVERIFY(!input.isOpening());
        microphone.say(speech);
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(speech), 60000);
        input.stop();
        QVERIFY(blocks.size() > 2);
        blocks.removeLast();
        QVERIFY(std::all_of(blocks.cbegin(), blocks.cend(), [](qsizetype size) { return size == 2048; }));
        QCOMPARE(heard.size() % 2, 0);
    }

    // The application's road: the page's microphone button starts dictation, the words typed
    // into the prompt follow the speech, and the page's button stops it with the final text.
    void dictationTypesIntoTheAssistantPage()
    {
        PageTest::AppPages pages;
        pages.open(true);
        AssistantServicesProvider::setUpDictation(pages.delegate);
        SpeechManager *speechManager = SpeechManager::shared();
        QTRY_VERIFY_WITH_TIMEOUT(speechManager->isAuthorized(), 60000);
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages));
        WebView *page = assistant.page;
        assistant.dictateAfterPromptText();
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.isRecording === true"
                                                          " && document.getElementById('mic').classList.contains('recording')"),
                                     60000));
        QVERIFY(speechManager->isRecording());
        microphone.say(speech);
        // Words arrive before the stop: partial results follow the speech.
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("document.getElementById('prompt').value.length > 'Draw this:'.length"),
                                     60000));
        QTRY_VERIFY_WITH_TIMEOUT(microphone.saidAll(), 60000);
        // The stop comes once the last word has been heard, however slowly the audio travelled.
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("/ world$/.test(document.getElementById('prompt').value)"), 60000));
        PageTest::evaluate(page, QStringLiteral("document.getElementById('mic').click(); true"));
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.speechEvents.length === 3"), 60000));
        QCOMPARE(PageTest::value(page, QStringLiteral("JSON.stringify(window.speechEvents)")).toString(),
                 QStringLiteral("[true,false,false]"));
        QVERIFY(PageTest::value(page, QStringLiteral("window.dictationStartPosition === undefined")).toBool());
        const QString typed = PageTest::value(page, QStringLiteral("document.getElementById('prompt').value")).toString();
        qInfo() << "typed:" << typed;
        QCOMPARE(typed, QStringLiteral("Draw this: ") + speechManager->transcript());
        // Mostly "hello world"; the first word now and then comes out otherwise.
        QVERIFY2(typed.endsWith(QLatin1String(" world")), qPrintable(typed));

        assistant.window.reset();
        pages.close();
    }

    // The sound server hung before the application starts: setting up dictation asks it
    // nothing, so the window's thread answers while the server stays hung (a connection to a
    // hung server holds whoever makes it for half a minute and more). A watcher on a thread of its
    // own asks the window's thread for a turn and waits far longer than a turn takes on a loaded
    // machine, but less than such a connection holds; the server goes on only after that.
    void aSoundServerHungBeforeTheStartHoldsUpNothing()
    {
        PageTest::AppPages pages;
        pages.open(true);
        HungServer hung(serverProcess());
        QVERIFY(hung.stopped());
        AssistantServicesProvider::setUpDictation(pages.delegate);
        QVERIFY(SpeechManager::shared());

        auto turned = std::make_shared<std::promise<void>>();
        std::future<void> turn = turned->get_future();
        std::atomic<bool> done{false};
        bool answered = false;
        std::thread watcher([&]() {
            QMetaObject::invokeMethod(qApp, [turned]() { turned->set_value(); }, Qt::QueuedConnection);
            answered = turn.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 300000);
        watcher.join();
        QVERIFY2(answered, "the window's thread was held up by the hung sound server");
        QCOMPARE(PageTest::value(pages.editor, QStringLiteral("6 * 7")).toInt(), 42);
        hung.goOn();
        pages.close();
    }

    // The sound server hangs: Dictate holds up no window. The assistant window says it waits
    // for the microphone; Dictate again waits on; its Stop drops the start, saying no failure;
    // left waiting, the start gives up saying that the device does not answer; and the windows
    // going away while it waits (quitting) leave nothing behind. Once the server goes on, the
    // device records again.
    void aHungSoundServerHoldsUpNoWindow()
    {
        PageTest::AppPages pages;
        pages.open(true);
        AssistantServicesProvider::setUpDictation(pages.delegate);
        QPointer<SpeechManager> speechManager = SpeechManager::shared();
        QSignalSpy failures(speechManager.get(), &SpeechManager::failed);
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages));
        WebView *page = assistant.page;
        auto *bar = assistant.window->findChild<QWidget *>(QStringLiteral("recordingIndicator"));
        QVERIFY(bar);
        const auto barSays = [bar]() {
            QLabel *text = bar->findChild<QLabel *>();
            return bar->isVisible() && text ? text->text() : QString();
        };
        const QString waiting = QStringLiteral("🎤 Waiting for the microphone to answer…");

        HungServer hung(serverProcess());
        QVERIFY(hung.stopped());
        QVERIFY(assistant.pressDictate());
        QTRY_COMPARE(barSays(), waiting);
        QVERIFY(speechManager->isStarting());
        QVERIFY(!speechManager->isRecording());
        // The windows answer meanwhile: the event loop runs, and the page answers a script.
        QObject alive;
        bool turned = false;
        QTimer::singleShot(0, &alive, [&turned]() { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(PageTest::value(page, QStringLiteral("6 * 7")).toInt(), 42);
        // Dictate again: the start goes on waiting.
        speechManager->toggleRecording();
        QVERIFY(speechManager->isStarting());
        QCOMPARE(barSays(), waiting);
        QCOMPARE(failures.size(), 0);

        // Stop drops the start; it was the user's choice, not a failure.
        auto *stop = bar->findChild<QPushButton *>(QStringLiteral("stopRecording"));
        QVERIFY(stop);
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!speechManager->isStarting());
        QVERIFY(!speechManager->isRecording());
        QVERIFY(!bar->isVisible());

        // Left waiting, the start gives up and says why, once.
        QVERIFY(assistant.pressDictate());
        QTRY_COMPARE(barSays(), waiting);
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 60000);
        QCOMPARE(failures.first().first().toString(),
                 QStringLiteral("Dictation could not start: The audio input device does not answer."));
        QVERIFY(!speechManager->isStarting());
        QVERIFY(!bar->isVisible());
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.isRecording !== true")));

        // The windows close while a start waits, as at quitting.
        QVERIFY(assistant.pressDictate());
        QTRY_COMPARE(barSays(), waiting);
        assistant.window.reset();
        pages.close();
        QTRY_VERIFY(!speechManager);

        // The server goes on: the connections it now answers are let go, and the device records.
        hung.goOn();
        DeviceAudioInput input;
        QByteArray heard;
        connect(&input, &AudioInput::audioAvailable, this, [&heard](const QByteArray &samples) { heard += samples; });
        QSignalSpy opened(&input, &AudioInput::opened);
        QString error;
        QVERIFY(input.start(&error));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 60000);
        microphone.say(speech);
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(speech), 60000);
        input.stop();
        QCOMPARE(failures.size(), 1);
    }

    // The sound server goes away during a recording: dictation stops and says so, and the words
    // heard stay. While the server is away, Dictate says it cannot record; once it is back,
    // Dictate records again, and the new words go in at the caret, after the earlier ones.
    void dictationOutlivesTheSoundServer()
    {
        PageTest::AppPages pages;
        pages.open(true);
        AssistantServicesProvider::setUpDictation(pages.delegate);
        SpeechManager *speechManager = SpeechManager::shared();
        QSignalSpy failures(speechManager, &SpeechManager::failed);
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages));
        WebView *page = assistant.page;
        const auto prompt = [&assistant]() { return assistant.prompt(); };
        assistant.dictateAfterPromptText();
        QTRY_VERIFY_WITH_TIMEOUT(speechManager->isRecording(), 60000);
        microphone.say(speech);
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("/ world$/.test(document.getElementById('prompt').value)"), 60000));

        // The server ends while dictation listens.
        QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("exit")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!speechManager->isRecording(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 60000);
        const QString lost = failures.first().first().toString();
        QVERIFY2(lost.startsWith(QLatin1String("Dictation stopped: The audio input device was lost")), qPrintable(lost));
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.isRecording === false && window.dictationStartPosition === undefined"), 60000));
        // The recogniser's final pass over the words cut off may hear them otherwise than its
        // running guess did (on a loaded machine the sound reaches it unevenly); that words
        // heard stay after the prompt's own text does not vary.
        const QString heard = prompt();
        const QString promptText = QStringLiteral("Draw this: ");
        QVERIFY2(heard.startsWith(promptText) && !heard.mid(promptText.size()).trimmed().isEmpty(), qPrintable(heard));
        QCOMPARE(heard, promptText + speechManager->transcript());

        // Dictate while there is no server: it says so.
        QVERIFY(assistant.pressDictate());
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 60000);
        QCOMPARE(failures.last().first().toString(), QStringLiteral("Dictation could not start: No audio input device is available."));
        QVERIFY(!speechManager->isRecording());

        // The server comes back, as the one before it was made.
        const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/audio");
        restartedServer.setProgram(QStringLiteral("pulseaudio"));
        restartedServer.setArguments({QStringLiteral("-n"), QStringLiteral("-F"), dir + QStringLiteral("/server.pa"),
                                      QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=120"),
                                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                                      QStringLiteral("--high-priority=no"), QStringLiteral("--realtime=no"),
                                      QStringLiteral("--log-target=file:") + dir + QStringLiteral("/server-restarted.log")});
        restartedServer.start();
        QVERIFY(restartedServer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(serverAnswers() && QFileInfo(qEnvironmentVariable("ORVINTA_TEST_SPEECH_FIFO")).exists(), 60000);
        QVERIFY(microphone.reopen());

        // The user types at the end and dictates again.
        assistant.typeAtEnd(QStringLiteral(" and then"));
        QVERIFY(assistant.pressDictate());
        QTRY_VERIFY_WITH_TIMEOUT(speechManager->isRecording(), 60000);
        microphone.say(speech);
        const QString before = heard + QStringLiteral(" and then ");
        // What the recogniser makes of the words right after the server's start varies; where
        // they go does not.
        QVERIFY2(Assistant::waitUntil(page, QStringLiteral("(function (v) { return v.indexOf(%1) === 0 && v.length > %2; })"
                                                           "(document.getElementById('prompt').value)")
                                                .arg(jsonLiteral(before))
                                                .arg(before.size()),
                                      60000),
                 qPrintable(prompt()));
        QTRY_VERIFY_WITH_TIMEOUT(microphone.saidAll(), 60000);
        PageTest::evaluate(page, QStringLiteral("document.getElementById('mic').click(); true"));
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("window.isRecording === false && window.dictationStartPosition === undefined"), 60000));
        QCOMPARE(prompt(), before + speechManager->transcript());
        QCOMPARE(failures.size(), 2);

        assistant.window.reset();
        pages.close();
    }

    void cleanupTestCase()
    {
        if (restartedServer.state() != QProcess::NotRunning) {
            restartedServer.terminate();
            restartedServer.waitForFinished(10000);
        }
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestDictationDevice)
#include "tst_dictationdevice.moc"
