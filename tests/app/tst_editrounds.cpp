// Rounds of ordinary work against the real application: edit, switch files, edit, then quit or
// kill -9, and start again. Typed text is never lost, and no file on disk changes without a save.
// The editor page is driven through the browser's debugging protocol.
#include "PageTestSupport.h"
#include "TestFiles.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "fakes/AssistantPageServer.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <csignal>

using TestFiles::readBytes;
using TestFiles::writeBytes;

namespace {

QString appPath()
{
    return QDir(qEnvironmentVariable("ORVINTA_RESOURCE_DIR")).filePath(QStringLiteral("orvinta"));
}

// The stores of the running application, read as it left them (its folders are this suite's).
void useTheApplicationsFolders()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvinta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvinta"));
}

// Whether `text` is on disk as the application keeps unsaved text: a recovery copy, the
// untitled document's copy, or the text of a review kept for a restart.
bool storedForRecovery(const QString &text)
{
    useTheApplicationsFolders();
    if (RecoveryFileManager::readUntitledCopy() == std::optional<QString>(text))
        return true;
    const QMap<QString, QString> copies = RecoveryFileManager::readMappingFile(); // copy -> document
    for (const QString &document : copies) {
        QFile file(RecoveryFileManager::getRecoveryFileURL(document).value_or(QString()));
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == text)
            return true;
    }
    QHash<QString, PendingProposalStore::Entry> reviews = PendingProposalStore::load();
    if (const auto untitled = PendingProposalStore::untitled())
        reviews.insert(PendingProposalStore::untitledKey, *untitled);
    for (const PendingProposalStore::Entry &review : std::as_const(reviews))
        if (review.reviewed == text)
            return true;
    return false;
}

// One running application with its editor page reachable through the debugging protocol.
class RunningApp
{
public:
    bool start(const QStringList &arguments = {})
    {
        QTcpServer probe; // a free port for the debugging endpoint
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:%1").arg(m_port));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(appPath(), arguments);
        if (!m_process.waitForStarted(20000))
            return false;
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            if (connectToEditor() && evaluate(QStringLiteral("!!(window.codeEditor && window.codeEditor.getModel)")).toBool())
                return true;
            QTest::qWait(250);
        }
        qWarning() << "the application's editor page did not answer within 120 s";
        return false;
    }

    QJsonValue evaluate(const QString &expression, int timeoutMs = 60000)
    {
        return evaluateOn(m_socket, expression, timeoutMs);
    }

    // Evaluates in the assistant page (a promise is awaited).
    QJsonValue evaluateInAssistant(const QString &expression, int timeoutMs = 60000)
    {
        if (!m_assistant.isValid() && !connectTo(m_assistant, QStringLiteral("http://127.0.0.1")))
            return {};
        return evaluateOn(m_assistant, expression, timeoutMs);
    }

    // The user clicks the element `id` of the assistant page: a press and release of the pointer
    // at its centre, delivered as input (the page's own Accept All counts only in a user's click).
    bool clickInAssistant(const QString &id)
    {
        const QJsonArray centre = evaluateInAssistant(
            QStringLiteral("(function (e) { if (!e) { return null; } var r = e.getBoundingClientRect();"
                           " return [r.left + r.width / 2, r.top + r.height / 2]; })(document.getElementById(%1))")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)))
                                      .toArray();
        if (centre.size() != 2)
            return false;
        for (const QString &type : {QStringLiteral("mousePressed"), QStringLiteral("mouseReleased")}) {
            const QJsonObject params{{QStringLiteral("type"), type},
                                     {QStringLiteral("x"), centre.at(0).toDouble()},
                                     {QStringLiteral("y"), centre.at(1).toDouble()},
                                     {QStringLiteral("button"), QStringLiteral("left")},
                                     {QStringLiteral("buttons"), type == QLatin1String("mousePressed") ? 1 : 0},
                                     {QStringLiteral("clickCount"), 1}};
            if (!callOn(m_assistant, QStringLiteral("Input.dispatchMouseEvent"), params, 60000))
                return false;
        }
        return true;
    }

    QString editorText() { return evaluate(QStringLiteral("window.codeEditor.getValue()")).toString(); }

    bool shows(const QString &text, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (editorText() == text)
                return true;
            QTest::qWait(50);
        }
        qWarning() << "the editor shows" << editorText() << "instead of" << text;
        return false;
    }

    // Appends a line at the end, as typing does: the page reports the edit to the application.
    void type(const QString &line)
    {
        evaluate(PageTest::typeAtEndScript(line));
    }

    void quit()
    {
        m_socket.abort();
        m_assistant.abort();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    void killHard()
    {
        m_socket.abort();
        m_assistant.abort();
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // A kill -9 once the text shown is on disk for a restart (the delayed recovery copy, written
    // a few seconds after the last key, or the kept review), else a quit. False (and no kill)
    // when the text never got there.
    bool quitOrKill(bool hard)
    {
        if (!hard) {
            quit();
            return true;
        }
        const QString shown = editorText();
        if (shown.isEmpty()) {
            qWarning() << "the editor page did not say what it shows";
            return false;
        }
        return killOnceStored(shown);
    }
    // A kill -9 once `text` is on disk for a restart; says so when it never gets there.
    bool killOnceStored(const QString &text, int timeoutMs = 60000)
    {
        if (!QTest::qWaitFor([&text]() { return storedForRecovery(text); }, timeoutMs)) {
            qWarning() << "no recovery copy or kept review held" << text << "within" << timeoutMs << "ms";
            return false;
        }
        killHard();
        return true;
    }
    QByteArray output() { return m_log += m_process.readAll(); }

private:
    bool connectToEditor()
    {
        return m_socket.isValid() || connectTo(m_socket, QString());
    }

    QJsonValue evaluateOn(QWebSocket &socket, const QString &expression, int timeoutMs)
    {
        const std::optional<QJsonObject> answer =
            callOn(socket, QStringLiteral("Runtime.evaluate"),
                   QJsonObject{{QStringLiteral("expression"), expression},
                               {QStringLiteral("returnByValue"), true},
                               {QStringLiteral("awaitPromise"), true}},
                   timeoutMs);
        return answer ? answer->value(QStringLiteral("result")).toObject().value(QStringLiteral("result")).toObject().value(
                            QStringLiteral("value"))
                      : QJsonValue();
    }

    // One call of the debugging protocol; its answer, none when there was none in time.
    std::optional<QJsonObject> callOn(QWebSocket &socket, const QString &method, const QJsonObject &params, int timeoutMs)
    {
        if (!socket.isValid())
            return std::nullopt;
        const int id = ++m_nextId;
        const QJsonObject call{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
        m_answers.remove(id);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        QDeadlineTimer deadline(timeoutMs);
        while (!m_answers.contains(id) && !deadline.hasExpired())
            QTest::qWait(10);
        if (!m_answers.contains(id))
            return std::nullopt;
        return m_answers.take(id);
    }

    // Connects to the page whose address starts with `prefix` (none: the editor page).
    bool connectTo(QWebSocket &socket, const QString &prefix)
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(m_port))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        for (const QJsonValue &target : targets) {
            const QString url = target.toObject().value(QStringLiteral("url")).toString();
            if (prefix.isEmpty() ? !url.endsWith(QLatin1String("sidebar.html")) : !url.startsWith(prefix))
                continue;
            QObject::disconnect(&socket, nullptr, nullptr, nullptr);
            QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &message) {
                const QJsonObject answer = QJsonDocument::fromJson(message.toUtf8()).object();
                if (answer.contains(QStringLiteral("id")))
                    m_answers.insert(answer.value(QStringLiteral("id")).toInt(), answer);
            });
            socket.open(QUrl(target.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString()));
            QDeadlineTimer deadline(5000);
            while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
                QTest::qWait(20);
            return socket.state() == QAbstractSocket::ConnectedState;
        }
        return false;
    }

    QProcess m_process;
    QWebSocket m_socket;
    QWebSocket m_assistant;
    quint16 m_port = 0;
    int m_nextId = 0;
    QHash<int, QJsonObject> m_answers;
    QByteArray m_log;
};

// Hands a file to the running application as a second launch does.
bool handOver(const QString &path)
{
    QProcess second;
    second.start(appPath(), {path});
    return second.waitForFinished(60000) && second.exitCode() == 0;
}

const QString kReviewing = QStringLiteral("document.body.classList.contains('reviewing')");

// Waits for the assistant page and its native interfaces.
bool assistantReady(RunningApp &app)
{
    QDeadlineTimer ready(60000);
    while (!app.evaluateInAssistant(QStringLiteral("!!(window.fileUtilityAPI && window.ask && window.webViewAPI)")).toBool()) {
        if (ready.hasExpired())
            return false;
        QTest::qWait(200);
    }
    return true;
}

// The assistant page proposes `text` for the file `path`; answers the reply as JSON text.
QString propose(RunningApp &app, const QString &path, const QString &text)
{
    return app.evaluateInAssistant(
                  QStringLiteral("window.ask('setFileContent', %1, %2).then(function (r) { return JSON.stringify(r); })")
                      .arg(jsonLiteral(path), jsonLiteral(text)),
                  60000)
        .toString();
}

// The recovery copy of `path` as the running application's folders hold it.
std::optional<QByteArray> recoveryCopyOf(const QString &path)
{
    useTheApplicationsFolders();
    const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(path);
    if (!copy || !QFile::exists(*copy))
        return std::nullopt;
    return readBytes(*copy);
}

// Two saved files, alpha and beta, and the assistant test page served for the application.
struct TwoFiles
{
    AssistantPageServer server{QStringLiteral(ORVINTA_FIXTURES "/../fakes/assistant/index.html")};
    QTemporaryDir docs;
    const QString alpha = docs.filePath(QStringLiteral("alpha.msd"));
    const QString beta = docs.filePath(QStringLiteral("beta.msd"));
    const QByteArray alphaDisk = "sequenceDiagram\n  A->>B: alpha saved\n";
    const QByteArray betaDisk = "sequenceDiagram\n  A->>B: beta saved\n";
    const QString assistant = QStringLiteral("--assistant=") + server.url().toString();
    TwoFiles()
    {
        writeBytes(alpha, alphaDisk);
        writeBytes(beta, betaDisk);
    }
};

} // namespace

class TestEditRounds : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with no untitled text kept by an earlier one: a file opened over such
    // text asks first.
    void init()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvinta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvinta"));
        RecoveryFileManager::deleteUntitledCopy();
        if (PendingProposalStore::untitled())
            PendingProposalStore::keepUntitled(std::nullopt);
    }

    void twentyRoundsLoseNoTextAndWriteNoFile()
    {
        QVERIFY2(QFile::exists(appPath()), qPrintable(appPath()));
        QTemporaryDir docs;
        QStringList files;
        QHash<QString, QByteArray> onDisk;
        QHash<QString, QString> expected; // what each document must show: its latest typed text
        for (const QString name : {QStringLiteral("one.msd"), QStringLiteral("two.msd"), QStringLiteral("three.msd")}) {
            const QString path = docs.filePath(name);
            const QByteArray text = "sequenceDiagram\n  Note over A: " + name.toUtf8() + "\n";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
            f.close();
            files << path;
            onDisk.insert(path, text);
            expected.insert(path, QString::fromUtf8(text));
        }
        const QString binary = docs.filePath(QStringLiteral("picture.msd"));
        {
            QFile f(binary);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        }

        // A first start without a file.
        RunningApp app;
        QVERIFY(app.start());
        QVERIFY(app.shows(QString()));
        QVERIFY(handOver(files[0]));
        QVERIFY2(app.shows(expected[files[0]]), qPrintable(app.editorText()));
        QString current = files[0];

        for (int round = 0; round < 20; ++round) {
            const QString where = QStringLiteral("round %1").arg(round);
            const QString line = QStringLiteral("  A->>B: round %1 first\n").arg(round);
            app.type(line);
            expected[current] += line;
            QVERIFY2(app.shows(expected[current]), qPrintable(where));

            const QString next = files[(files.indexOf(current) + 1 + round % 2) % files.size()];
            if (round % 5 == 2) {
                // A file that cannot be opened changes nothing, once the window has said so.
                const qsizetype said = app.output().size();
                QVERIFY(handOver(binary));
                QTRY_VERIFY2_WITH_TIMEOUT(app.output().mid(said).contains("“picture.msd” could not be opened"),
                                          qPrintable(where + QStringLiteral(": the window saying picture.msd could not be opened")),
                                          60000);
                QVERIFY2(app.shows(expected[current]), qPrintable(where));
            }
            QVERIFY(handOver(next));
            QVERIFY2(app.shows(expected[next]), qPrintable(where + QStringLiteral(": switched to ") + next + " shows " + app.editorText()));
            current = next;
            const QString second = QStringLiteral("  B->>A: round %1 second\n").arg(round);
            app.type(second);
            expected[current] += second;
            QVERIFY2(app.shows(expected[current]), qPrintable(where));

            if (round % 2 == 0) {
                // A hard kill once the delayed recovery copy (a few seconds after the last edit)
                // holds the text.
                QVERIFY2(app.killOnceStored(expected[current]), qPrintable(where));
            } else {
                app.quit();
            }
            QVERIFY2(app.start(), qPrintable(where + QStringLiteral(": restart")));
            QVERIFY2(app.shows(expected[current]), qPrintable(where + QStringLiteral(": after restart shows ") + app.editorText()));
            for (const QString &file : files)
                QCOMPARE(readBytes(file), onDisk.value(file));
            QCOMPARE(readBytes(binary).size(), 16);
        }

        // Every file still comes back with its latest text.
        for (const QString &file : files) {
            QVERIFY(handOver(file));
            QVERIFY2(app.shows(expected[file]), qPrintable(file));
        }
        app.quit();
        for (const QString &file : files)
            QCOMPARE(readBytes(file), onDisk.value(file));
    }

    // Text typed into the untitled document, then a second launch hands a file over: the window
    // asks what becomes of the text before the file opens, and the text stays shown. A kill -9
    // while it asks loses nothing: the next start shows the text, the file unopened.
    void theUntitledTextAskedAboutSurvivesAKill()
    {
        QTemporaryDir docs;
        const QString path = docs.filePath(QStringLiteral("handed.msd"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("sequenceDiagram\n  H->>U: handed over\n");
        f.close();
        QCoreApplication::setOrganizationName(QStringLiteral("Orvinta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvinta"));
        Preferences::standard().reload();
        Preferences::standard().remove(QStringLiteral("com.orvinta.currentFilePath"));

        RunningApp app;
        QVERIFY(app.start());
        const QString shown = app.editorText();
        const QString untitled = shown + QStringLiteral("title Untitled draft\n");
        app.type(QStringLiteral("title Untitled draft\n"));
        QVERIFY2(app.shows(untitled), qPrintable(app.editorText()));
        QVERIFY(handOver(path));
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("Asking what becomes of the untitled document's text before opening"),
                                 60000);
        QVERIFY2(app.shows(untitled), qPrintable(app.editorText()));
        app.killHard();

        QVERIFY(app.start());
        QVERIFY2(app.shows(untitled), qPrintable(app.editorText()));
        QCOMPARE(readBytes(path), QByteArray("sequenceDiagram\n  H->>U: handed over\n"));
        app.killHard();
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(untitled));
        RecoveryFileManager::deleteUntitledCopy();
    }

    // Typing without a pause of 3 s, then a kill -9: the restart shows the text of the copy
    // written while the typing went on, not the text of the last save.
    void steadyTypingSurvivesAKill()
    {
        QTemporaryDir docs;
        const QString path = docs.filePath(QStringLiteral("steady.msd"));
        const QByteArray disk = "sequenceDiagram\n";
        writeBytes(path, disk);
        RunningApp app;
        QVERIFY(app.start({path}));
        QVERIFY(app.shows(QString::fromUtf8(disk)));
        // A line every quarter of a second, until a copy holding typed lines is on disk and a
        // few more lines have followed it.
        QString typed = QString::fromUtf8(disk);
        QString copied; // the newest copy seen while typing
        int linesAfterTheCopy = 0;
        QDeadlineTimer deadline(120000);
        for (int line = 0; linesAfterTheCopy < 4; ++line) {
            QVERIFY2(!deadline.hasExpired(), "a recovery copy written while the typing went on");
            const QString text = QStringLiteral("  A->>B: steady %1\n").arg(line);
            app.type(text);
            typed += text;
            if (const std::optional<QByteArray> copy = recoveryCopyOf(path); copy && copy->size() > disk.size())
                copied = QString::fromUtf8(*copy);
            if (!copied.isEmpty())
                ++linesAfterTheCopy;
            QTest::qWait(250);
        }
        QVERIFY2(typed.startsWith(copied), qPrintable(copied));
        app.killHard();

        QVERIFY(app.start({path}));
        QString shown;
        QTRY_VERIFY2_WITH_TIMEOUT((shown = app.editorText()).size() >= copied.size(),
                                  qPrintable(QStringLiteral("the restart shows %1 of the %2 characters copied before the kill")
                                                 .arg(shown.size())
                                                 .arg(copied.size())),
                                  60000);
        QVERIFY2(typed.startsWith(shown), qPrintable(shown));
        QCOMPARE(readBytes(path), disk);
        app.quit();
    }

    // A file of a notation's own ending opened from the command line is kept like any other:
    // typing into flow.puml survives a kill -9, and the restart shows the typed text.
    void typingIntoAFileOfAnyNameSurvivesAKill()
    {
        QTemporaryDir docs;
        const QString path = docs.filePath(QStringLiteral("flow.puml"));
        const QByteArray disk = "@startuml\nAlice -> Bob: on disk\n@enduml\n";
        writeBytes(path, disk);
        RunningApp app;
        QVERIFY(app.start({path}));
        QVERIFY(app.shows(QString::fromUtf8(disk)));
        app.type(QStringLiteral("' typed before the kill\n"));
        const QString typed = QString::fromUtf8(disk) + QStringLiteral("' typed before the kill\n");
        QVERIFY(app.shows(typed));
        QVERIFY(app.quitOrKill(true));

        QVERIFY(app.start({path}));
        QVERIFY2(app.shows(typed, 60000), qPrintable(app.editorText()));
        QCOMPARE(readBytes(path), disk);
        app.quit();
    }

    // Type, wait for the recovery copy, undo back to the saved text, kill -9: the restart shows
    // the saved text, unmodified, and keeps no copy.
    void undoneEditsStayUndoneAfterAKill()
    {
        QTemporaryDir docs;
        const QString path = docs.filePath(QStringLiteral("undone.msd"));
        const QByteArray disk = "sequenceDiagram\n  A->>B: saved\n";
        writeBytes(path, disk);
        RunningApp app;
        QVERIFY(app.start({path}));
        QVERIFY(app.shows(QString::fromUtf8(disk)));
        app.type(QStringLiteral("  A->>B: typed\n"));
        const QByteArray typed = disk + "  A->>B: typed\n";
        QTRY_COMPARE_WITH_TIMEOUT(recoveryCopyOf(path), std::optional<QByteArray>(typed), 60000); // the delayed copy
        for (int i = 0; i < 10 && app.editorText() != QString::fromUtf8(disk); ++i)
            app.evaluate(QStringLiteral("window.codeEditor.trigger('source', 'undo'); true"));
        QVERIFY(app.shows(QString::fromUtf8(disk)));
        // The text is back to the saved one: its copy goes.
        QTRY_VERIFY_WITH_TIMEOUT(!recoveryCopyOf(path), 60000);
        app.killHard();

        useTheApplicationsFolders();
        QVERIFY(!RecoveryFileManager::readMappingFile().values().contains(path));
        const qsizetype saidBefore = app.output().size();
        QVERIFY(app.start({path}));
        QVERIFY(app.shows(QString::fromUtf8(disk)));
        // The launch's own sorting of copies has run.
        QTRY_VERIFY_WITH_TIMEOUT(app.output().mid(saidBefore).contains("Recovery processing complete"), 60000);
        QVERIFY(app.shows(QString::fromUtf8(disk)));
        QVERIFY(!RecoveryFileManager::readMappingFile().values().contains(path));
        QCOMPARE(readBytes(path), disk);
        app.quit();
    }

    // Type, let the assistant propose a change, type in the review, then quit or kill -9: the
    // restart shows the proposal with that key under review again, and Reject gives back the
    // user's own typing; the file on disk never changes.
    void reviewSurvivesAQuitOrAKill_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::newRow("quit") << false;
        QTest::newRow("kill -9") << true;
    }
    void reviewSurvivesAQuitOrAKill()
    {
        QFETCH(bool, hard);
        AssistantPageServer server(QStringLiteral(ORVINTA_FIXTURES "/../fakes/assistant/index.html"));
        QVERIFY(server.isListening());
        QTemporaryDir docs;
        const QString path = docs.filePath(QStringLiteral("reviewed.msd"));
        const QByteArray disk = "sequenceDiagram\n  A->>B: saved\n";
        writeBytes(path, disk);
        RunningApp app;
        QVERIFY(app.start({path, QStringLiteral("--assistant=") + server.url().toString()}));
        QVERIFY(app.shows(QString::fromUtf8(disk), 60000));
        app.type(QStringLiteral("  A->>B: mine\n"));
        const QString own = QString::fromUtf8(disk) + QStringLiteral("  A->>B: mine\n");
        QVERIFY(app.shows(own, 60000));

        const QString proposed = own + QStringLiteral("  B->>A: proposed\n");
        QDeadlineTimer ready(60000);
        while (!app.evaluateInAssistant(QStringLiteral("!!(window.fileUtilityAPI && window.ask)")).toBool() && !ready.hasExpired())
            QTest::qWait(200);
        const QJsonValue answer = app.evaluateInAssistant(
            QStringLiteral("window.ask('setFileContent', %1, %2).then(function (r) { return JSON.stringify(r); })")
                .arg(jsonLiteral(path), jsonLiteral(proposed)),
            60000);
        QVERIFY2(answer.toString().contains(QStringLiteral("\"success\":true")), qPrintable(answer.toString()));
        QVERIFY(app.shows(proposed, 60000));
        const QString reviewing = QStringLiteral("document.body.classList.contains('reviewing')");
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(reviewing).toBool(), 60000);
        app.type(QStringLiteral("  A->>B: key in the review\n"));
        const QString reviewed = proposed + QStringLiteral("  A->>B: key in the review\n");
        QVERIFY(app.shows(reviewed, 60000));
        QVERIFY(app.quitOrKill(hard));
        QCOMPARE(readBytes(path), disk);

        QVERIFY(app.start({path}));
        QVERIFY2(app.shows(reviewed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(reviewing).toBool(), 60000);
        app.evaluate(QStringLiteral("document.getElementById('reject-all').click(); true"));
        QVERIFY2(app.shows(own, 60000), qPrintable(app.editorText()));
        QVERIFY(!app.evaluate(reviewing).toBool());
        QCOMPARE(readBytes(path), disk);
        app.quit();
    }

    // Unsaved text restored at start is the user's own on every road: a proposal for the file,
    // shown or not, is reviewed against it, and Reject gives it back unsaved, with its recovery
    // copy; the next start shows it again. The file on disk never changes.
    void restoredTextIsTheUsersOwn_data()
    {
        QTest::addColumn<bool>("fromEditorPage");
        QTest::newRow("the assistant page, another file shown") << false;
        QTest::newRow("the editor page, the file shown") << true;
    }
    void restoredTextIsTheUsersOwn()
    {
        QFETCH(bool, fromEditorPage);
        const TwoFiles f;
        QVERIFY(f.server.isListening());
        RunningApp app;
        QVERIFY(app.start({f.alpha, f.assistant}));
        QVERIFY(app.shows(QString::fromUtf8(f.alphaDisk), 60000));
        app.type(QStringLiteral("  A->>B: typed before the quit\n"));
        const QString own = QString::fromUtf8(f.alphaDisk) + QStringLiteral("  A->>B: typed before the quit\n");
        QVERIFY(app.shows(own, 60000));
        app.quit();

        // The file remembered as current comes back with its unsaved text.
        QVERIFY(app.start({f.assistant}));
        QVERIFY2(app.shows(own, 60000), qPrintable(app.editorText()));
        QVERIFY(assistantReady(app));
        const QString proposed = own + QStringLiteral("  B->>A: proposed\n");
        QString answer;
        if (fromEditorPage) {
            // The interface is injected into the editor page a little after it has loaded.
            QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(QStringLiteral("!!window.fileUtilityAPI")).toBool(), 60000);
            answer = app.evaluate(QStringLiteral("new Promise(function (resolve) { window.fileUtilityAPI.setFileContent(%1, %2, "
                                                 "function (r) { resolve(JSON.stringify(r)); }); })")
                                      .arg(jsonLiteral(f.alpha), jsonLiteral(proposed)),
                                  60000)
                         .toString();
        } else {
            QVERIFY(handOver(f.beta));
            QVERIFY(app.shows(QString::fromUtf8(f.betaDisk), 60000));
            answer = propose(app, f.alpha, proposed);
        }
        QVERIFY2(answer.contains(QStringLiteral("\"success\":true")), qPrintable(answer));
        QVERIFY2(app.shows(proposed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);

        app.evaluateInAssistant(QStringLiteral("window.webViewAPI.rejectAllChanges(); true"));
        QVERIFY2(app.shows(own, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!app.evaluate(kReviewing).toBool(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(recoveryCopyOf(f.alpha), std::optional<QByteArray>(own.toUtf8()), 60000);
        QTest::qWait(500);
        QCOMPARE(recoveryCopyOf(f.alpha), std::optional<QByteArray>(own.toUtf8()));
        app.quit();
        QCOMPARE(readBytes(f.alpha), f.alphaDisk);
        QCOMPARE(readBytes(f.beta), f.betaDisk);

        QVERIFY(app.start({}));
        QVERIFY2(app.shows(own, 60000), qPrintable(app.editorText()));
        app.quit();
        QCOMPARE(readBytes(f.alpha), f.alphaDisk);
    }

    // Text restored after a kill -9 and edited back to the saved text is no longer modified:
    // the title loses its mark (for the session, whether the file was shown at start or opened
    // again), and when the file had changed on disk since the copy, the next copy is based on
    // the file as it is now, so the start after it does not say it changed on disk.
    void restoredTextEditedBackToSavedIsUnmodified_data()
    {
        QTest::addColumn<bool>("changedOnDisk");
        QTest::addColumn<bool>("shownAtStart");
        QTest::newRow("unchanged on disk, shown at start") << false << true;
        QTest::newRow("changed on disk, opened again") << true << false;
        QTest::newRow("changed on disk, shown at start") << true << true;
    }
    void restoredTextEditedBackToSavedIsUnmodified()
    {
        QFETCH(bool, changedOnDisk);
        QFETCH(bool, shownAtStart);
        const TwoFiles f;
        const QString path = f.docs.filePath(QStringLiteral("f2.msd"));
        // Texts of their own: the stores hold those of the rows before.
        const QByteArray tag = QByteArray(QTest::currentDataTag());
        const QByteArray first = "sequenceDiagram\n  A->>B: first, " + tag + "\n";
        writeBytes(path, first);
        RunningApp app;
        QVERIFY(app.start({path}));
        QVERIFY(app.shows(QString::fromUtf8(first)));
        app.type(QStringLiteral("  A->>B: typed\n"));
        QVERIFY(app.killOnceStored(QString::fromUtf8(first) + QStringLiteral("  A->>B: typed\n")));
        const QByteArray saved = changedOnDisk ? QByteArray("sequenceDiagram\n  A->>B: changed elsewhere, " + tag + "\n") : first;
        writeBytes(path, saved);

        const auto startShowingIt = [&]() {
            if (shownAtStart)
                return app.start({});
            if (!app.start({f.beta}) || !app.shows(QString::fromUtf8(f.betaDisk)))
                return false;
            return handOver(path);
        };
        QVERIFY(startShowingIt());
        QVERIFY(app.shows(QString::fromUtf8(first) + QStringLiteral("  A->>B: typed\n")));
        // Edited (as keys do) into the saved text.
        app.evaluate(QStringLiteral("(function () { const m = window.codeEditor.getModel();"
                                    " window.codeEditor.editor.executeEdits('keyboard', [{ range: m.getFullModelRange(), text: %1 }]);"
                                    " return true; })()")
                         .arg(jsonLiteral(QString::fromUtf8(saved))));
        QVERIFY(app.shows(QString::fromUtf8(saved)));
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("f2.msd is back to its saved text"), 60000);
        // The title names the file (its folder added when another known file has its name),
        // with the modified mark or without.
        const auto lastTitle = [&app]() {
            const QByteArray log = app.output();
            const qsizetype at = log.lastIndexOf("Window title: ");
            const QByteArray title = at < 0 ? QByteArray() : log.mid(at + 14, log.indexOf('\n', at) - at - 14).trimmed();
            if (!title.startsWith("f2.msd"))
                return QByteArray();
            return title.endsWith('*') ? QByteArray("f2.msd*") : QByteArray("f2.msd");
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastTitle(), QByteArray("f2.msd"), 60000);

        // Typed into again, killed again: the next start restores it as it is.
        app.type(QStringLiteral("  A->>B: typed again\n"));
        const QString again = QString::fromUtf8(saved) + QStringLiteral("  A->>B: typed again\n");
        QVERIFY(app.shows(again));
        QTRY_COMPARE_WITH_TIMEOUT(lastTitle(), QByteArray("f2.msd*"), 60000);
        QVERIFY(app.killOnceStored(again));
        const qsizetype said = app.output().size();
        QVERIFY(startShowingIt());
        QVERIFY(app.shows(again));
        // One notice says it, the one of the start naming the file kept; not a second one when
        // the editor shows it at start.
        const auto keptNamed = [&app, said]() {
            const QByteArray log = app.output().mid(said);
            const qsizetype at = log.indexOf("Unsaved changes from the last session are kept for ");
            return at >= 0 && log.mid(at, log.indexOf('\n', at) - at).contains("“f2.msd");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(keptNamed(), app.output().mid(said).constData(), 60000);
        if (shownAtStart)
            QVERIFY2(!app.output().mid(said).contains("were restored."), app.output().mid(said).right(4000).constData());
        QVERIFY2(!app.output().mid(said).contains("changed on disk after its unsaved changes"), app.output().mid(said).constData());
        QCOMPARE(readBytes(path), saved);
        app.quit();
    }

    // A review kept across a quit or a kill -9 keeps the disk state its proposal was made
    // against: when another program changed the file, or deleted it, while the application was
    // closed, the review comes back (shown at start or opened again) and its Accept asks before
    // it writes over that change or creates the file again; the file stays as the other
    // program left it.
    void restoredReviewAsksBeforeAccepting_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("shownAtStart");
        QTest::newRow("quit, changed on disk, shown at start") << false << false << true;
        QTest::newRow("kill -9, changed on disk, opened again") << true << false << false;
        QTest::newRow("quit, deleted, shown at start") << false << true << true;
        QTest::newRow("kill -9, deleted, shown at start") << true << true << true;
    }
    void restoredReviewAsksBeforeAccepting()
    {
        QFETCH(bool, hard);
        QFETCH(bool, deleted);
        QFETCH(bool, shownAtStart);
        const TwoFiles f;
        QVERIFY(f.server.isListening());
        const QString path = f.docs.filePath(QStringLiteral("r.mmd"));
        // A text of its own: the stores hold those of the rows before.
        const QByteArray orig = "sequenceDiagram\n  A->>B: orig, " + QByteArray(QTest::currentDataTag()) + "\n";
        writeBytes(path, orig);
        RunningApp app;
        QVERIFY(app.start({path, f.assistant}));
        QVERIFY(app.shows(QString::fromUtf8(orig), 60000));
        QVERIFY(assistantReady(app));
        const QString proposed = QString::fromUtf8(orig) + QStringLiteral("  B->>A: proposed\n");
        QVERIFY(propose(app, path, proposed).contains(QStringLiteral("\"success\":true")));
        QVERIFY(app.shows(proposed, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        if (!shownAtStart) {
            QVERIFY(handOver(f.beta));
            QVERIFY(app.shows(QString::fromUtf8(f.betaDisk), 60000));
            if (hard) // the review is kept for a restart
                QTRY_VERIFY_WITH_TIMEOUT(storedForRecovery(proposed), 60000);
        }
        if (hard)
            QVERIFY(shownAtStart ? app.killOnceStored(proposed) : (app.killHard(), true));
        else
            app.quit();

        const QByteArray outside = "OUTSIDE";
        if (deleted)
            QVERIFY(QFile::remove(path));
        else
            writeBytes(path, outside);

        QVERIFY(app.start({f.assistant}));
        if (!shownAtStart) {
            QVERIFY(app.shows(QString::fromUtf8(f.betaDisk), 60000));
            QVERIFY(handOver(path));
        }
        QVERIFY2(app.shows(proposed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        QVERIFY(!app.output().contains("under review was dropped"));
        if (deleted) {
            // Named at start, as unsaved text of a file gone meanwhile is (with its folder when
            // reviews of other rows name files of that name too).
            const QByteArray alone = "“r.mmd” (no longer on disk";
            const QByteArray withFolder =
                (QStringLiteral("“r.mmd — ") + QFileInfo(f.docs.path()).fileName() + QStringLiteral("” (no longer on disk")).toUtf8();
            QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("Unsaved changes from the last session are kept for ")
                                         && (app.output().contains(alone) || app.output().contains(withFolder)),
                                     60000);
        }
        const qsizetype said = app.output().size();
        app.evaluate(QStringLiteral("document.getElementById('accept-all').click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(app.output().mid(said).contains("Asking before overwriting"), 60000);
        if (deleted)
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(readBytes(path), outside);
        app.killHard();
        if (deleted)
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(readBytes(path), outside);
    }

    // Reject of a review restored at start decides what is unsaved from the review itself: a
    // proposal made with nothing unsaved, the file changed by another program while the
    // application was closed, Reject shows the file as it is now, saved, with no recovery copy.
    // The file deleted meanwhile holds its text nowhere: Reject shows it marked, as unsaved text
    // with its recovery copy, which the quit keeps.
    void rejectOfARestoredReviewShowsTheOutsideChange_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed on disk") << false;
        QTest::newRow("deleted") << true;
    }
    void rejectOfARestoredReviewShowsTheOutsideChange()
    {
        QFETCH(bool, deleted);
        const TwoFiles f;
        QVERIFY(f.server.isListening());
        const QString path = f.docs.filePath(QStringLiteral("rejected.msd"));
        const QByteArray orig = "sequenceDiagram\n  A->>B: saved before the review, " + QByteArray(QTest::currentDataTag()) + "\n";
        writeBytes(path, orig);
        RunningApp app;
        QVERIFY(app.start({path, f.assistant}));
        QVERIFY(app.shows(QString::fromUtf8(orig), 60000));
        QVERIFY(assistantReady(app));
        const QString proposed = QString::fromUtf8(orig) + QStringLiteral("  B->>A: proposed\n");
        QVERIFY(propose(app, path, proposed).contains(QStringLiteral("\"success\":true")));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        app.quit();
        const QByteArray outside = "sequenceDiagram\n  X->>Y: written by another program\n";
        if (deleted)
            QVERIFY(QFile::remove(path));
        else
            writeBytes(path, outside);

        QVERIFY(app.start({f.assistant}));
        QVERIFY2(app.shows(proposed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        QVERIFY(assistantReady(app));
        app.evaluateInAssistant(QStringLiteral("window.webViewAPI.rejectAllChanges(); true"));
        if (deleted) {
            QVERIFY2(app.shows(QString::fromUtf8(orig), 60000), qPrintable(app.editorText()));
            // Marked: the title (with its folder when another known file has its name) ends in "*".
            const auto markedTitle = [&app]() {
                const QByteArray log = app.output();
                const qsizetype at = log.lastIndexOf("Window title: ");
                const QByteArray title = at < 0 ? QByteArray() : log.mid(at + 14, log.indexOf('\n', at) - at - 14).trimmed();
                return title.startsWith("rejected.msd") && title.endsWith('*');
            };
            QTRY_VERIFY_WITH_TIMEOUT(markedTitle(), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(recoveryCopyOf(path), std::optional<QByteArray>(orig), 60000);
            app.quit();
            QVERIFY(!QFileInfo::exists(path));
            QCOMPARE(recoveryCopyOf(path), std::optional<QByteArray>(orig));
            return;
        }
        QVERIFY2(app.shows(QString::fromUtf8(outside), 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("changed on disk during the review"), 60000);
        QCOMPARE(recoveryCopyOf(path), std::nullopt);
        app.quit();
        QCOMPARE(readBytes(path), outside);
        QCOMPARE(recoveryCopyOf(path), std::nullopt);
    }

    // A review kept for a file that the preferences no longer name (their lists edited, or
    // lost) is still a known file's when its recovery copy names it: the review comes back with
    // the keys typed into it, and the copy keeps the user's own text.
    void aReviewOfAFileKnownOnlyByItsCopyIsKept()
    {
        const TwoFiles f;
        QVERIFY(f.server.isListening());
        RunningApp app;
        QVERIFY(app.start({f.alpha, f.assistant}));
        QVERIFY(app.shows(QString::fromUtf8(f.alphaDisk), 60000));
        app.type(QStringLiteral("  A->>B: mine\n"));
        const QString own = QString::fromUtf8(f.alphaDisk) + QStringLiteral("  A->>B: mine\n");
        QVERIFY(app.shows(own, 60000));
        QVERIFY(assistantReady(app));
        const QString proposed = own + QStringLiteral("  B->>A: proposed\n");
        QVERIFY(propose(app, f.alpha, proposed).contains(QStringLiteral("\"success\":true")));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        app.type(QStringLiteral("  A->>B: key in the review\n"));
        const QString reviewed = proposed + QStringLiteral("  A->>B: key in the review\n");
        QVERIFY(app.shows(reviewed, 60000));
        app.quit();
        QCOMPARE(recoveryCopyOf(f.alpha), std::optional<QByteArray>(own.toUtf8()));

        useTheApplicationsFolders();
        {
            Preferences preferences(Preferences::defaultFilePath());
            preferences.clear();
        }

        QVERIFY(app.start({f.assistant}));
        QVERIFY(handOver(f.alpha));
        QVERIFY2(app.shows(reviewed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        QVERIFY(!app.output().contains("not a known diagram document"));
        // Rejected, the user's own text comes back; no review is left for the cases after this.
        QVERIFY(assistantReady(app));
        app.evaluateInAssistant(QStringLiteral("window.webViewAPI.rejectAllChanges(); true"));
        QVERIFY2(app.shows(own, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!app.evaluate(kReviewing).toBool(), 60000);
        app.quit();
        QCOMPARE(readBytes(f.alpha), f.alphaDisk);
    }

    // Accept All while the reviewed file is no longer shown saves the text its review showed,
    // keys typed into it included; the file shown is not touched.
    void acceptAllSavesTheReviewOfAFileNotShown()
    {
        const TwoFiles f;
        QVERIFY(f.server.isListening());
        RunningApp app;
        QVERIFY(app.start({f.alpha, f.assistant}));
        QVERIFY(app.shows(QString::fromUtf8(f.alphaDisk), 60000));
        QVERIFY(assistantReady(app));
        const QString proposed = QString::fromUtf8(f.alphaDisk) + QStringLiteral("  B->>A: proposed\n");
        const QString answer = propose(app, f.alpha, proposed);
        QVERIFY2(answer.contains(QStringLiteral("\"success\":true")), qPrintable(answer));
        QVERIFY(app.shows(proposed, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        app.type(QStringLiteral("  A->>B: key in the review\n"));
        const QString reviewed = proposed + QStringLiteral("  A->>B: key in the review\n");
        QVERIFY(app.shows(reviewed, 60000));

        QVERIFY(handOver(f.beta));
        QVERIFY(app.shows(QString::fromUtf8(f.betaDisk), 60000));
        QVERIFY(app.clickInAssistant(QStringLiteral("accept")));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(f.alpha), reviewed.toUtf8(), 60000);
        QCOMPARE(readBytes(f.beta), f.betaDisk);
        QVERIFY(app.shows(QString::fromUtf8(f.betaDisk)));

        QVERIFY(handOver(f.alpha));
        QVERIFY2(app.shows(reviewed, 60000), qPrintable(app.editorText()));
        QVERIFY(!app.evaluate(kReviewing).toBool());
        app.quit();
        QCOMPARE(readBytes(f.alpha), reviewed.toUtf8());
    }

    // Code sent while no file is open is a proposal for the untitled document: a quit or a
    // kill -9 brings back both texts, the proposal (with the keys typed into it) under review and
    // the user's own text, which Reject gives back; Accept keeps the text the review showed.
    void untitledReviewSurvivesAQuitOrAKill_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<bool>("accept");
        QTest::newRow("quit, keys typed into the review, rejected") << false << true << false;
        QTest::newRow("quit, no keys, accepted") << false << false << true;
        QTest::newRow("kill -9, keys typed into the review, accepted") << true << true << true;
        QTest::newRow("kill -9, no keys, rejected") << true << false << false;
    }
    void untitledReviewSurvivesAQuitOrAKill()
    {
        QFETCH(bool, hard);
        QFETCH(bool, keys);
        QFETCH(bool, accept);
        AssistantPageServer server(QStringLiteral(ORVINTA_FIXTURES "/../fakes/assistant/index.html"));
        QVERIFY(server.isListening());
        const QString assistant = QStringLiteral("--assistant=") + server.url().toString();
        QCoreApplication::setOrganizationName(QStringLiteral("Orvinta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvinta"));
        Preferences::standard().reload();
        Preferences::standard().remove(QStringLiteral("com.orvinta.currentFilePath"));

        RunningApp app;
        QVERIFY(app.start({assistant}));
        QVERIFY(assistantReady(app));
        app.type(QStringLiteral("title My own draft\n"));
        QTRY_VERIFY_WITH_TIMEOUT(app.editorText().endsWith(QStringLiteral("title My own draft\n")), 60000);
        const QString own = app.editorText();
        const QString proposed = QStringLiteral("sequenceDiagram\n  A->>B: proposed for the untitled document\n");
        app.evaluateInAssistant(QStringLiteral("window.webViewAPI.sendAICode(%1); true").arg(jsonLiteral(proposed)));
        QVERIFY2(app.shows(proposed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        QString reviewed = proposed;
        if (keys) {
            app.type(QStringLiteral("  B->>A: key in the review\n"));
            reviewed += QStringLiteral("  B->>A: key in the review\n");
            QVERIFY(app.shows(reviewed, 60000));
        }
        QVERIFY(app.quitOrKill(hard));

        QVERIFY(app.start({assistant}));
        QVERIFY2(app.shows(reviewed, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        QVERIFY(!app.output().contains("under review was dropped"));
        if (accept) {
            app.evaluate(QStringLiteral("document.getElementById('accept-all').click(); true"));
        } else {
            QVERIFY(assistantReady(app));
            app.evaluateInAssistant(QStringLiteral("window.webViewAPI.rejectAllChanges(); true"));
        }
        const QString kept = accept ? reviewed : own;
        QVERIFY2(app.shows(kept, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!app.evaluate(kReviewing).toBool(), 60000);
        app.quit();

        // The review is over: the next start shows the text kept, as plain unsaved text.
        QVERIFY(app.start({}));
        QVERIFY2(app.shows(kept, 60000), qPrintable(app.editorText()));
        QTest::qWait(500);
        QVERIFY(!app.evaluate(kReviewing).toBool());
        app.quit();
    }

    // A newer proposal over a review with keys typed into it is the one under review from then
    // on: after a switch away and back, or a quit and a start, the review shows it, and the
    // window said that the keys were dropped.
    void newerProposalIsTheOneUnderReview_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("switch away and back") << false;
        QTest::newRow("quit and start") << true;
    }
    void newerProposalIsTheOneUnderReview()
    {
        QFETCH(bool, restart);
        const TwoFiles f;
        QVERIFY(f.server.isListening());
        RunningApp app;
        QVERIFY(app.start({f.alpha, f.assistant}));
        QVERIFY(app.shows(QString::fromUtf8(f.alphaDisk), 60000));
        QVERIFY(assistantReady(app));
        const QString two = QString::fromUtf8(f.alphaDisk) + QStringLiteral("  B->>A: proposal two\n");
        QVERIFY(propose(app, f.alpha, two).contains(QStringLiteral("\"success\":true")));
        QVERIFY(app.shows(two, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        app.type(QStringLiteral("  A->>B: key in review two\n"));
        QVERIFY(app.shows(two + QStringLiteral("  A->>B: key in review two\n"), 60000));
        // The application has the key (the review it keeps for a restart holds it).
        QTRY_VERIFY_WITH_TIMEOUT(storedForRecovery(two + QStringLiteral("  A->>B: key in review two\n")), 60000);

        const QString three = QString::fromUtf8(f.alphaDisk) + QStringLiteral("  B->>A: proposal three\n");
        QVERIFY(propose(app, f.alpha, three).contains(QStringLiteral("\"success\":true")));
        QVERIFY2(app.shows(three, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);

        // The window said that the keys were dropped (what this run said is kept across the
        // restart).
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("the keys typed into that review were dropped"), 60000);
        if (restart) {
            app.quit();
            QVERIFY(app.start({f.assistant}));
        } else {
            QVERIFY(handOver(f.beta));
            QVERIFY(app.shows(QString::fromUtf8(f.betaDisk), 60000));
            QVERIFY(handOver(f.alpha));
        }
        QVERIFY2(app.shows(three, 60000), qPrintable(app.editorText()));
        QTRY_VERIFY_WITH_TIMEOUT(app.evaluate(kReviewing).toBool(), 60000);
        QVERIFY(assistantReady(app));
        app.evaluateInAssistant(QStringLiteral("window.webViewAPI.rejectAllChanges(); true"));
        QVERIFY2(app.shows(QString::fromUtf8(f.alphaDisk), 60000), qPrintable(app.editorText()));
        app.quit();
        QVERIFY(app.output().contains("the keys typed into that review were dropped"));
        QCOMPARE(readBytes(f.alpha), f.alphaDisk);
        QCOMPARE(readBytes(f.beta), f.betaDisk);
    }
};

QTEST_MAIN(TestEditRounds)
#include "tst_editrounds.moc"
