// Dictation on synthetic speech: espeak-ng says a sentence, sox makes it 16 kHz mono, and the
// recording feeds it to the real recogniser as an input device would.

#include "assistant/AssistantFixture.h"
#include "assistant/AudioInput.h"
#include "assistant/SpeechManager.h"
#include "assistant/SynthesizedSpeech.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Plays recorded samples in blocks of 1024 frames, then reports the end.
class RecordedInput : public AudioInput
{
public:
    RecordedInput(const QByteArray &samples, bool failToStart) : m_samples(samples), m_fail(failToStart) {}

    bool start(QString *error) override
    {
        if (m_fail) {
            *error = QStringLiteral("the device is busy");
            return false;
        }
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() {
            if (m_offset >= m_samples.size()) {
                m_timer.stop();
                emit finished();
                return;
            }
            emit audioAvailable(m_samples.mid(m_offset, 2048));
            m_offset += 2048;
        });
        m_timer.start();
        return true;
    }
    void stop() override { m_timer.stop(); }

private:
    QByteArray m_samples;
    bool m_fail;
    qsizetype m_offset = 0;
    QTimer m_timer;
};

// A microphone that hears silence until it is given speech, block after block, until stopped;
// the speech waits in `speech` for whichever recording listens next.
class GatedInput : public AudioInput
{
public:
    explicit GatedInput(QByteArray *speech) : m_speech(speech) {}

    bool start(QString *) override
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() {
            QByteArray block = m_speech->left(2048);
            m_speech->remove(0, block.size());
            block.append(QByteArray(2048 - block.size(), '\0'));
            emit audioAvailable(block);
        });
        m_timer.start();
        return true;
    }
    void stop() override { m_timer.stop(); }

private:
    QByteArray *m_speech;
    QTimer m_timer;
};

// A device whose server answers when the test says (or never): it opens, or fails to, then.
class LateInput : public AudioInput
{
public:
    bool start(QString *) override
    {
        m_opening = true;
        return true;
    }
    void stop() override
    {
        m_opening = false;
        m_stopped = true;
    }
    bool isOpening() const override { return m_opening; }
    bool stopped() const { return m_stopped; }
    // The server answers: the device opens, or says `error`.
    void answer(const QString &error)
    {
        m_opening = false;
        if (error.isEmpty())
            emit opened();
        else
            emit openFailed(error);
    }

private:
    bool m_opening = false;
    bool m_stopped = false;
};

struct Update
{
    QString text;
    bool isFinal;
};

} // namespace

class TestDictation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QByteArray speech;
    int failuresLeft = 0;
    QString customModel;

    // `assistantPage` hears the recording state (nothing does when none).
    SpeechManager *makeManager(SpeechManager::AssistantPage assistantPage = {})
    {
        return new SpeechManager(
            [this]() -> AudioInput * {
                const bool fail = failuresLeft > 0;
                if (fail)
                    --failuresLeft;
                return new RecordedInput(speech, fail);
            },
            {}, [this]() { return std::optional<QString>(customModel); }, std::move(assistantPage));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        speech = Speech::synthesize(QStringLiteral("open the file and add a message from alice to bob"));
        QVERIFY(speech.size() > 16000 * 2);
        customModel = dir.filePath(QStringLiteral("CustomLanguageModel"));
    }

    // Partial results follow the speech, a final one ends it, and the page hears both states.
    void resultsArriveAndEnd()
    {
        PageTest::AppPages pages;
        pages.open(false);
        WebView page;
        page.setHtml(QStringLiteral("<script>window.events = []; window.addEventListener('speechStateChange',"
                                    " function (e) { window.events.push(e.detail.isRecording); });</script>"));
        QVERIFY(PageTest::waitForLoad(&page));
        pages.delegate->setChatWebView(&page);

        QPointer<AssistantHost> host = AssistantServicesProvider::of(pages.delegate);
        std::unique_ptr<SpeechManager> manager(
            makeManager([host]() { return host ? host->assistantWebView() : nullptr; }));
        QList<Update> updates;
        manager->onTranscriptUpdate = [&updates](const QString &text, bool isFinal) { updates.append({text, isFinal}); };
        manager->toggleRecording();
        QVERIFY(manager->isRecording());
        QVERIFY(!manager->error());
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty() && updates.last().isFinal, 60000);
        QVERIFY(updates.size() >= 2);
        QVERIFY(!updates.first().isFinal);
        QVERIFY(!updates.last().text.isEmpty());
        qInfo() << "partial results:" << updates.size() - 1 << "final:" << updates.last().text;
        QCOMPARE(manager->transcript(), updates.last().text);
        QVERIFY(!manager->isRecording());
        QTRY_COMPARE(PageTest::value(&page, QStringLiteral("JSON.stringify(window.events)")).toString(),
                     QStringLiteral("[true,false]"));
        QVERIFY(manager->languageModelInUse().endsWith(QStringLiteral("/en-us.lm.bin")));
        pages.delegate->setChatWebView(nullptr);
        manager.reset();
        pages.close();
    }

    // After a cancel nothing more arrives; the next start hears again.
    void cancelDropsLateResults()
    {
        std::unique_ptr<SpeechManager> manager(makeManager());
        QList<Update> updates;
        manager->onTranscriptUpdate = [&updates](const QString &text, bool isFinal) { updates.append({text, isFinal}); };
        manager->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty(), 60000);
        manager->cancelRecognition();
        const qsizetype seen = updates.size();
        const QString transcript = manager->transcript();
        QTest::qWait(1500);
        QCOMPARE(updates.size(), seen);
        QCOMPARE(manager->transcript(), transcript);
        manager->stopRecording();
        QVERIFY(!manager->isRecording());

        updates.clear();
        manager->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty() && updates.last().isFinal, 60000);
    }

    // A start that fails leaves nothing behind: the next one works.
    void failedStartCleansUp()
    {
        failuresLeft = 1;
        std::unique_ptr<SpeechManager> manager(makeManager());
        QList<Update> updates;
        manager->onTranscriptUpdate = [&updates](const QString &text, bool isFinal) { updates.append({text, isFinal}); };
        QSignalSpy failures(manager.get(), &SpeechManager::failed);
        manager->toggleRecording();
        QVERIFY(!manager->isRecording());
        QCOMPARE(manager->error().value_or(QString()), QStringLiteral("Failed to start recording: the device is busy"));
        // Said for the window to show, not only logged.
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("Dictation could not start: the device is busy."));
        manager->toggleRecording();
        QVERIFY(manager->isRecording());
        QVERIFY(!manager->error());
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty() && updates.last().isFinal, 60000);
    }

    // A start waits for its device without holding anything up; what comes meanwhile (a stop,
    // a cancel, Dictate again) and the device's late answer leave a sound state.
    void aStartWaitsForItsDevice_data()
    {
        QTest::addColumn<QString>("meanwhile"); // "stop", "cancel", "dictate" or nothing
        QTest::addColumn<QString>("answer");    // the device's late failure, or empty: it opens
        QTest::addColumn<bool>("records");
        QTest::addColumn<QString>("failure");
        QTest::newRow("opens") << "" << "" << true << "";
        QTest::newRow("does not answer") << "" << "The audio input device does not answer" << false
                                         << "Dictation could not start: The audio input device does not answer.";
        QTest::newRow("stopped, then opens") << "stop" << "" << false << "";
        QTest::newRow("stopped, then fails") << "stop" << "no answer" << false << "";
        QTest::newRow("cancelled, then opens") << "cancel" << "" << false << "";
        QTest::newRow("Dictate again, then opens") << "dictate" << "" << true << "";
    }
    void aStartWaitsForItsDevice()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, answer);
        QFETCH(bool, records);
        QFETCH(QString, failure);
        QList<QPointer<LateInput>> inputs;
        SpeechManager manager([&inputs]() -> AudioInput * {
            inputs << new LateInput;
            return inputs.last();
        });
        QSignalSpy failures(&manager, &SpeechManager::failed);
        manager.toggleRecording();
        QVERIFY(manager.isStarting());
        QVERIFY(!manager.isRecording());
        QCOMPARE(inputs.size(), 1);
        if (meanwhile == QLatin1String("stop"))
            manager.stopRecording();
        else if (meanwhile == QLatin1String("cancel"))
            manager.cancelRecognition();
        else if (meanwhile == QLatin1String("dictate"))
            manager.toggleRecording();
        // Dictate again waits on for the same device.
        QCOMPARE(inputs.size(), 1);
        if (inputs.first())
            inputs.first()->answer(answer);
        QCOMPARE(manager.isRecording(), records);
        QVERIFY(!manager.isStarting());
        QCOMPARE(failures.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty())
            QCOMPARE(failures.first().first().toString(), failure);
        // A device that does not record is let go.
        if (!records)
            QTRY_VERIFY(!inputs.first() || inputs.first()->stopped());
    }

    // A dictation that ends without its final result (the page's stop, or Dictate pressed again
    // before that result came) ends its insertion: its words stay, and the next dictation goes in
    // at the caret, after what the user typed.
    void newDictationKeepsTheEarlierOne_data()
    {
        QTest::addColumn<bool>("pageStop");
        QTest::newRow("the page's stop") << true;
        QTest::newRow("Dictate twice") << false;
    }

    void newDictationKeepsTheEarlierOne()
    {
        QFETCH(bool, pageStop);
        QByteArray microphone;
        SpeechManager manager([&microphone]() -> AudioInput * { return new GatedInput(&microphone); });
        QList<Update> updates;
        connect(&manager, &SpeechManager::transcriptUpdated, this,
                [&updates](const QString &text, bool isFinal) { updates.append({text, isFinal}); });
        PageTest::AppPages pages;
        pages.open(true);
        AssistantServices services = AssistantServicesProvider::servicesFor(pages.delegate);
        services.speech = &manager;
        Assistant::DictationWindow assistant;
        QVERIFY(assistant.open(pages, services));
        WebView *page = assistant.page;
        assistant.dictateAfterPromptText();
        QTRY_VERIFY_WITH_TIMEOUT(manager.isRecording(), 60000);
        microphone = speech;
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty(), 60000);
        if (pageStop) {
            PageTest::evaluate(page, QStringLiteral("window.webkit.messageHandlers.stopSpeechRecording.postMessage({}); true"));
            QTRY_VERIFY(!manager.isRecording());
        } else {
            // The second press comes before the first dictation's final result.
            microphone.clear();
            manager.toggleRecording();
            manager.toggleRecording();
            QVERIFY(manager.isRecording());
        }
        QVERIFY(!updates.last().isFinal);
        const QString first = QStringLiteral("Draw this: ") + updates.last().text;
        const qsizetype seen = updates.size();
        QVERIFY(Assistant::waitUntil(page, QStringLiteral("document.getElementById('prompt').value === %1").arg(jsonLiteral(first))));
        // The user types at the end.
        assistant.typeAtEnd(QStringLiteral(" and then"));
        if (pageStop) {
            QVERIFY(assistant.pressDictate());
            QTRY_VERIFY_WITH_TIMEOUT(manager.isRecording(), 60000);
        }
        microphone = speech;
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() > seen, 60000);
        PageTest::evaluate(page, QStringLiteral("document.getElementById('mic').click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(updates.last().isFinal, 60000);
        QVERIFY(!updates.last().text.isEmpty());
        const QString expected = first + QStringLiteral(" and then ") + updates.last().text;
        QVERIFY2(Assistant::waitUntil(page, QStringLiteral("document.getElementById('prompt').value === %1").arg(jsonLiteral(expected))),
                 qPrintable(assistant.prompt()));
        QVERIFY(PageTest::value(page, QStringLiteral("window.dictationStartPosition === undefined")).toBool());
        assistant.window.reset();
        pages.close();
    }

    // A language model in the custom model's place is used instead of the default one.
    void customLanguageModel()
    {
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin"), customModel));
        std::unique_ptr<SpeechManager> manager(makeManager());
        QList<Update> updates;
        manager->onTranscriptUpdate = [&updates](const QString &text, bool isFinal) { updates.append({text, isFinal}); };
        manager->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty() && updates.last().isFinal, 60000);
        QCOMPARE(manager->languageModelInUse(), customModel);
        QFile::remove(customModel);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestDictation)
#include "tst_dictation.moc"
