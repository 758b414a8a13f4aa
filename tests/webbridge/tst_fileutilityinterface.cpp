// Requests of the pages' file interface, posted from the real editor page and answered in it:
// replies, refusals of files the application does not know, new files, and failures reported
// as failures.

#include "PageTestSupport.h"
#include "StdoutCapture.h"
#include "accounts/AuthManager.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/FileSharingDialog.h"
#include "fakes/FakeFileStore.h"
#include "documents/FileModificationTracker.h"
#include "documents/ProposalsAwaitingReview.h"
#include "documents/RecoveryFileManager.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderManager.h"
#include "webbridge/FileUtilityInterface.h"
#include "webbridge/PageScripts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace PageTest;

namespace {

// Writes bytes to path, replacing any content. A failed open is recorded by QVERIFY, which returns
// from this helper only, so the calling function goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty array both for an empty file and for one that cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Opens the real pages once for the whole suite and keeps them, with one temporary folder, across
// all functions. State set in one function (recent files, current file, virtual folders,
// proposals) is therefore seen by later ones, and several functions reset or restore what they
// change.
class FileUtilityInterfaceTest : public QObject
{
    Q_OBJECT

    AppPages m_pages;
    // Removed with its files when the test object is destroyed.
    QTemporaryDir m_dir;

    // Calls window.fileUtilityAPI.<call> with a callback and answers the page's reply, waiting
    // up to `timeoutMs` for it.
    QVariantMap ask(const QString &call, int timeoutMs = 30000)
    {
        // The call is pasted into `return await new Promise(r => window.fileUtilityAPI.<call>)`,
        // so it must pass r as its callback, as in getFileList(r). The promise settles with the
        // page's reply.
        SharedAnswer<ScriptResult> result;
        m_pages.editor->callAsyncJavaScript(QStringLiteral("return await new Promise(r => window.fileUtilityAPI.")
                                                 + call + QStringLiteral(");"),
                                             {}, result.receiver());
        // A timeout gives {timedOut: true} and a script error gives {failed: ...}. Neither has
        // success, so a check on success reads false for both. The label is cut to 120 characters
        // for the failure message.
        if (!result.wait(qPrintable(QStringLiteral("fileUtilityAPI.") + call.left(120)), timeoutMs))
            return QVariantMap{{QStringLiteral("timedOut"), true}};
        return result->ok ? result->value.toMap() : QVariantMap{{QStringLiteral("failed"), result->error}};
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // The temporary folder must exist before any path is built in it.
        QVERIFY(m_dir.isValid());
        m_pages.open(true);
        // Requests are sent only once the page has its file interface and its editor, waiting up
        // to 20 seconds for each.
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.editor, QStringLiteral("typeof window.fileUtilityAPI === 'object'")).toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.editor, QStringLiteral("!!(window.codeEditor && window.codeEditor.getValue)")).toBool(), 20000);
        // Lays out the files: three recent ones in a/ and b/, outside.msd beside them that no list
        // names, a link in a/ to a system file, and b/tree-only.msd, known only through a virtual
        // folder.
        QVERIFY(QDir().mkpath(path(QStringLiteral("a"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("b"))));
        writeFile(path(QStringLiteral("a/x.msd")), "sequenceDiagram\n    A->>B: x");
        writeFile(path(QStringLiteral("b/y.msd")), "sequenceDiagram\n    A->>B: y");
        writeFile(path(QStringLiteral("a/z.msd")), "sequenceDiagram\n    A->>B: z");
        writeFile(path(QStringLiteral("outside.msd")), "not yours");
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), path(QStringLiteral("a/passwd.msd"))));
        m_pages.delegate->setRecentFiles({path(QStringLiteral("a/x.msd")), path(QStringLiteral("b/y.msd")),
                                          path(QStringLiteral("a/z.msd"))});
        // The virtual folder is the only place that names tree-only.msd; the recent files do not
        // list it.
        VirtualFolder root{QUuid::createUuid(), QString(), {FileTreeItem::file(path(QStringLiteral("b/tree-only.msd")))}, true};
        writeFile(path(QStringLiteral("b/tree-only.msd")), "@startuml\nA -> B\n@enduml");
        m_pages.delegate->setVirtualFolders({root});
    }

    void cleanupTestCase() { m_pages.close(); }

    // Files come in the recent files' order, then each of their folders once, in the order first
    // met: a from a/x.msd, then b from b/y.msd.
    void fileListPutsFilesThenTheirFolders()
    {
        // Reset first, since other functions change the recent files.
        m_pages.delegate->setRecentFiles({path(QStringLiteral("a/x.msd")), path(QStringLiteral("b/y.msd")),
                                          path(QStringLiteral("a/z.msd"))});
        const QVariantMap r = ask(QStringLiteral("getFileList(r)"));
        QCOMPARE(r.value(QStringLiteral("success")).toBool(), true);
        QStringList shown;
        for (const QVariant &entry : r.value(QStringLiteral("data")).toList())
            shown << entry.toMap().value(QStringLiteral("type")).toString() + QLatin1Char(' ')
                         + entry.toMap().value(QStringLiteral("path")).toString();
        QCOMPARE(shown, (QStringList{QStringLiteral("file ") + path(QStringLiteral("a/x.msd")),
                                     QStringLiteral("file ") + path(QStringLiteral("b/y.msd")),
                                     QStringLiteral("file ") + path(QStringLiteral("a/z.msd")),
                                     QStringLiteral("folder ") + path(QStringLiteral("a")),
                                     QStringLiteral("folder ") + path(QStringLiteral("b"))}));
    }

    // Each row is a call the page must refuse with exactly this error, which repeats the path or
    // name as the page gave it, not as resolved.
    void readsOnlyKnownFiles_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("error");
        QTest::newRow("system file") << QStringLiteral("getFileContent('/etc/passwd', r)")
                                     << QStringLiteral("File not found: /etc/passwd");
        // The path starts in the known folder a/ and climbs out with ..; the error still names the
        // unresolved text.
        const QString escaped = m_dir.path() + QStringLiteral("/a/../../../../etc/passwd");
        QTest::newRow("dot-dot out of a known folder") << QStringLiteral("getFileContent(") + jsonLiteral(escaped) + QStringLiteral(", r)")
                                                       << QStringLiteral("File not found: ") + escaped;
        // The link's path lies in a known folder but names no listed file, and its target lies
        // outside.
        QTest::newRow("link in a known folder leading out") << QStringLiteral("getFileContent(") + jsonLiteral(path(QStringLiteral("a/passwd.msd"))) + QStringLiteral(", r)")
                                                            << QStringLiteral("File not found: ") + path(QStringLiteral("a/passwd.msd"));
        QTest::newRow("unknown file beside known ones") << QStringLiteral("getFileContent(") + jsonLiteral(path(QStringLiteral("outside.msd"))) + QStringLiteral(", r)")
                                                        << QStringLiteral("File not found: ") + path(QStringLiteral("outside.msd"));
        QTest::newRow("name no list holds") << QStringLiteral("getFileContent('nowhere.msd', r)")
                                            << QStringLiteral("File not found: nowhere.msd");
        // setFileContent is refused for the same reason as a read: the file is not known.
        QTest::newRow("proposal for a system file") << QStringLiteral("setFileContent('/etc/hosts', 'x', r)")
                                                    << QStringLiteral("File not found: /etc/hosts");
        // An undefined first argument is refused with its own message, not as an unknown file.
        QTest::newRow("missing argument") << QStringLiteral("getFileContent(undefined, r)")
                                          << QStringLiteral("Missing filePathOrName parameter");
    }

    void readsOnlyKnownFiles()
    {
        QFETCH(QString, call);
        QFETCH(QString, error);
        const QVariantMap r = ask(call);
        QCOMPARE(r.value(QStringLiteral("success")).toBool(), false);
        QCOMPARE(r.value(QStringLiteral("error")).toString(), error);
    }


    void readsKnownFilesByPathOrName()
    {
        // A bare name finds the listed file of that name. A reply to getFileContent carries data
        // but no filePath.
        QVariantMap r = ask(QStringLiteral("getFileContent('z.msd', r)"));
        QCOMPARE(r.value(QStringLiteral("data")).toString(), QStringLiteral("sequenceDiagram\n    A->>B: z"));
        QVERIFY(!r.contains(QStringLiteral("filePath")));
        // A stored unsaved text wins over the file.
        m_pages.delegate->fileModificationTracker()->storeUpdatedContent(QStringLiteral("unsaved"), path(QStringLiteral("b/y.msd")), false);
        QTest::qWait(20);
        r = ask(QStringLiteral("getFileContent(") + jsonLiteral(path(QStringLiteral("b/../b/y.msd"))) + QStringLiteral(", r)"));
        QCOMPARE(r.value(QStringLiteral("data")).toString(), QStringLiteral("unsaved"));

        // getCurrentSelectedFileContent answers for the current file with its name, full path and
        // text.
        m_pages.delegate->setCurrentFilePath(path(QStringLiteral("a/x.msd")));
        r = ask(QStringLiteral("getCurrentSelectedFileContent(r)"));
        QCOMPARE(r.value(QStringLiteral("fileName")).toString(), QStringLiteral("x.msd"));
        QCOMPARE(r.value(QStringLiteral("filePath")).toString(), path(QStringLiteral("a/x.msd")));
        QCOMPARE(r.value(QStringLiteral("data")).toString(), QStringLiteral("sequenceDiagram\n    A->>B: x"));
    }

    // The file shown reaches the page by its name also when no row lists it (opened by a
    // hand-over or an argument): a proposal for it is taken, by name as by path.
    void theShownFileIsReachedWithoutARow()
    {
        // A .mmd file in b/ that no recent list or folder holds; it is made current below.
        const QString shown = path(QStringLiteral("b/handed-over.mmd"));
        writeFile(shown, "sequenceDiagram\n    A->>B: handed over");
        const std::optional<QString> current = m_pages.delegate->currentFilePath();
        // The guard restores the previous current file however the function ends, failures
        // included.
        const auto restore = qScopeGuard([&] { m_pages.delegate->setCurrentFilePath(current); });
        m_pages.delegate->setCurrentFilePath(shown);
        QVERIFY(!m_pages.delegate->virtualFolderManager()->allFilePaths().contains(shown));
        // The proposal is sent once by name and once by full path, and each must be taken.
        for (const QString &given : {QStringLiteral("handed-over.mmd"), shown}) {
            const QVariantMap r = ask(QStringLiteral("setFileContent(") + jsonLiteral(given)
                                      + QStringLiteral(", 'sequenceDiagram\\n    A->>B: proposed', r)"));
            QVERIFY2(r.value(QStringLiteral("success")).toBool(), qPrintable(r.value(QStringLiteral("error")).toString()));
            // Waits for the proposal to be recorded, then rejects it, so the second round starts
            // without one and the file keeps its text.
            QTRY_VERIFY(m_pages.delegate->lookupFileModification(shown));
            QVERIFY(m_pages.delegate->rejectProposal(shown));
        }
    }

    // What getFileContent answers is the file as the user has it: unsaved text restored from a
    // recovery copy (nothing typed in this run) rather than the text on disk, and nothing for a
    // file deleted since, whatever text was read of it before.
    void fileContentIsTheUsersTextAndNothingOfADeletedFile()
    {
        // restored gets a recovery copy and is marked modified while nothing is typed in the
        // editor. deleted has its original text stored and is then removed from disk.
        const QString restored = path(QStringLiteral("a/restored.msd"));
        const QString deleted = path(QStringLiteral("a/deleted.msd"));
        writeFile(restored, "sequenceDiagram\n    A->>B: on disk");
        writeFile(deleted, "sequenceDiagram\n    A->>B: old");
        m_pages.delegate->setRecentFiles({restored, deleted});
        const QString typed = QStringLiteral("sequenceDiagram\n    A->>B: typed before the restart");
        QVERIFY(RecoveryFileManager::saveRecoveryVersion(restored, typed));
        m_pages.delegate->markFileModified(restored);
        // By path and by name alike, the recovery text is answered, not the text on disk.
        for (const QString &target : {restored, QStringLiteral("restored.msd")})
            QCOMPARE(ask(QStringLiteral("getFileContent(") + jsonLiteral(target) + QStringLiteral(", r)"))
                         .value(QStringLiteral("data")).toString(),
                     typed);

        m_pages.delegate->fileModificationTracker()->storeOriginalContent(QStringLiteral("sequenceDiagram\n    A->>B: old"), deleted);
        // Waits until the original text is stored, so the not-found answer below comes despite a
        // stored text, not for lack of one.
        QTRY_VERIFY(FileModificationTracker::getStoredContents(deleted).original);
        QVERIFY(QFile::remove(deleted));
        // Once removed, the file is not found whether asked for by path or by name, and the error
        // repeats what was asked.
        for (const QString &target : {deleted, QStringLiteral("deleted.msd")}) {
            const QVariantMap r = ask(QStringLiteral("getFileContent(") + jsonLiteral(target) + QStringLiteral(", r)"));
            QCOMPARE(r.value(QStringLiteral("success")).toBool(), false);
            QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + target);
        }
        // Clears the modified mark and the recovery copy, and resets the recent files for later
        // functions.
        m_pages.delegate->markFileUnmodified(restored);
        RecoveryFileManager::deleteRecoveryFile(restored);
        m_pages.delegate->setRecentFiles({path(QStringLiteral("a/x.msd")), path(QStringLiteral("b/y.msd")),
                                          path(QStringLiteral("a/z.msd"))});
    }

    // The recent files may name anything (another program can write them): the page reaches
    // only those with a diagram document's name, the notations' endings included, also when
    // one of another name is current; and a proposal larger than a file the editor opens is
    // refused before anything is recorded.
    void reachesOnlyDiagramDocuments()
    {
        // A folder holding two files without a diagram ending and one .puml diagram; all three are
        // made the recent files.
        QVERIFY(QDir().mkpath(path(QStringLiteral("ssh"))));
        const QString key = path(QStringLiteral("ssh/id_rsa"));
        const QString conf = path(QStringLiteral("ssh/settings.conf"));
        const QString flow = path(QStringLiteral("ssh/flow.puml"));
        writeFile(key, "PRIVATE KEY");
        writeFile(conf, "secret=1");
        writeFile(flow, "@startuml\nA -> B\n@enduml");
        const QStringList recent = m_pages.delegate->recentFiles();
        const std::optional<QString> current = m_pages.delegate->currentFilePath();
        // Restores both the recent files and the current file on any exit.
        const auto restore = qScopeGuard([&] {
            m_pages.delegate->setRecentFiles(recent);
            m_pages.delegate->setCurrentFilePath(current);
        });
        m_pages.delegate->setRecentFiles({key, conf, flow});
        // Neither a read nor a proposal reaches the two non-diagram files, whether asked for by
        // path or by bare name.
        for (const QString &given : {key, QStringLiteral("id_rsa"), conf, QStringLiteral("settings.conf")}) {
            QVariantMap r = ask(QStringLiteral("getFileContent(") + jsonLiteral(given) + QStringLiteral(", r)"));
            QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + given);
            r = ask(QStringLiteral("setFileContent(") + jsonLiteral(given) + QStringLiteral(", 'replaced', r)"));
            QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + given);
        }
        // flow.puml lies in the same folder and is read, so the ending decides, not the folder.
        QCOMPARE(ask(QStringLiteral("getFileContent('flow.puml', r)")).value(QStringLiteral("data")).toString(),
                 QStringLiteral("@startuml\nA -> B\n@enduml"));

        // With a non-diagram file current, the page's request for the current file is refused, and
        // both files keep their bytes.
        m_pages.delegate->setCurrentFilePath(key);
        QCOMPARE(ask(QStringLiteral("getCurrentSelectedFileContent(r)")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No diagram document is shown"));
        QCOMPARE(readFile(key), QByteArray("PRIVATE KEY"));
        QCOMPARE(readFile(conf), QByteArray("secret=1"));

        // A proposal larger than a document is refused by the page itself, counted in bytes of
        // UTF-8: its text never crosses to the application. Posted anyway, the application
        // refuses it.
        m_pages.delegate->setCurrentFilePath(flow);
        // Records what the application prints from here on, so the checks below can tell whether
        // the application refused anything itself.
        StdoutCapture log;
        // The first text is 20000001 ASCII characters, so also 20000001 bytes. The second is
        // 10000001 é characters at two UTF-8 bytes each, so 20000002 bytes. The two are alike in
        // size only when counted in bytes, and both must be refused in the page.
        for (const QString &text : {QStringLiteral("'x'.repeat(20000001)"), QStringLiteral("'\u00e9'.repeat(10000001)")}) {
            // Twenty megabytes made and counted in the page: as patient as the post below.
            const QVariantMap r = ask(QStringLiteral("setFileContent('flow.puml', %1, r)").arg(text), 300000);
            QVERIFY2(r.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("The proposed text was refused: it is too large")),
                     qPrintable(text + QStringLiteral(": ")
                                + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(r)).toJson(QJsonDocument::Compact))));
        }
        // The application logged no refusal, so neither text was posted to it.
        QVERIFY(!log.soFar().contains("Refused a proposed change"));
        // Posting straight to the message handler skips the page's own check, so the application's
        // refusal can be observed.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.webkit.messageHandlers.fileUtilityAPI.postMessage({ action: "
                                                        "'setFileContent', filePathOrName: 'flow.puml', content: "
                                                        "'y'.repeat(20000001), requestId: 'posted anyway' }); true")).ok);
        // Twenty megabytes through the page channel: on a busy machine that takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(log.soFar().contains("🚫 Refused a proposed change: it is too large"), 300000);
        // Nothing is recorded for flow.puml after the refusal.
        QVERIFY(!m_pages.delegate->lookupFileModification(flow));
    }

    void repliesCarryPageTextsUnchanged()
    {
        // Ids, formats and names come back exactly as sent, whatever they hold.
        const QString tricky = QStringLiteral("it's \\ a \"quote\"\n'); window.hacked = true; ('");
        // Replaces the reply callback with one that collects [id, reply] pairs, then posts an
        // action named tricky, which no request matches.
        QVERIFY(evaluate(m_pages.editor,
                         QStringLiteral("window.__replies = []; window.fileUtilityAPI.onResponse = (id, r) => window.__replies.push([id, r]);"
                                        "window.webkit.messageHandlers.fileUtilityAPI.postMessage({action: ")
                             + jsonLiteral(tricky) + QStringLiteral(", requestId: ") + jsonLiteral(tricky) + QStringLiteral("});")).ok);
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.__replies.length")).toInt(), 1);
        // The id comes back as sent, and the error names the unknown action as sent.
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.__replies[0][0]")).toString(), tricky);
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.__replies[0][1].error")).toString(),
                 QStringLiteral("Unknown action: ") + tricky);
        QVERIFY(!value(m_pages.editor, QStringLiteral("!!window.hacked")).toBool());
        // Deletes the page's interface and evaluates its script again, so later requests use the
        // original reply callback.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("delete window.fileUtilityAPI; ")).ok);
        QVERIFY(evaluate(m_pages.editor, PageScripts::fileUtilityAPI()).ok);

        // Records each notification posted. A notification's first argument is its name and its
        // third is a map of details.
        QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        QVariantMap r = ask(QStringLiteral("saveFileAs(") + jsonLiteral(tricky) + QStringLiteral(", r)"));
        QCOMPARE(r.value(QStringLiteral("format")).toString(), tricky);
        // With no format given, saveFileAs answers msd and posts a SaveFileAs notification
        // carrying msd.
        r = ask(QStringLiteral("saveFileAs(undefined, r)"));
        QCOMPARE(r.value(QStringLiteral("format")).toString(), QStringLiteral("msd"));
        QCOMPARE(posted.last().at(0).toString(), QStringLiteral("SaveFileAs"));
        QCOMPARE(posted.last().at(2).toMap().value(QStringLiteral("format")).toString(), QStringLiteral("msd"));
        // shareFile by bare name posts the full path of the listed a/x.msd.
        r = ask(QStringLiteral("shareFile('x.msd', r)"));
        QCOMPARE(posted.last().at(2).toMap().value(QStringLiteral("filePath")).toString(), path(QStringLiteral("a/x.msd")));
    }

    // The page's Share answers success only once the file's share dialog is open: signed out,
    // or with the file not on the server, the page is told why nothing opened.
    void shareFileSucceedsOnlyWhenTheShareDialogOpens()
    {
        // Counts visible sharing dialogs among the top-level widgets.
        const auto dialogs = []() {
            int open = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                open += qobject_cast<FileSharingDialog *>(widget) && widget->isVisible() ? 1 : 0;
            return open;
        };
        FakeHttpServer server;
        QVERIFY(server.start());
        FakeFileStore store(&server);
        // The sync manager gets a fixed token from its callback and lists a/x.msd among its files.
        // It is made the shared instance for this function only, and the guard unsets it.
        CloudSyncManager sync(server.baseUrl(), [](TokenReply reply) { reply(QStringLiteral("tok"), QString()); },
                              [] { return true; }, [this] { return QStringList{path(QStringLiteral("a/x.msd"))}; });
        CloudSyncManager::setShared(&sync);
        const auto unset = qScopeGuard([] { CloudSyncManager::setShared(nullptr); });

        // While signed out, the share is refused with a sign-in message.
        QVERIFY(!AuthManager::shared()->isAuthenticated());
        QVariantMap r = ask(QStringLiteral("shareFile('x.msd', r)"));
        QVERIFY(!r.value(QStringLiteral("success")).toBool());
        QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("You must be signed in to share files"));

        SharedAnswer<std::optional<AuthError>> signedIn;
        // Signs in with a token made by the fake server; the guard signs out on any exit.
        AuthManager::shared()->finalizeJWTAuthentication(FakeHttpServer::makeJWT({{QStringLiteral("userId"), QStringLiteral("u1")}}),
                                                         QStringLiteral("ada@example.org"), std::nullopt, signedIn.receiver());
        QVERIFY(signedIn.wait("the sign-in"));
        QVERIFY(!*signedIn);
        const auto signOut = qScopeGuard([] { AuthManager::shared()->signOut(); });
        // Signed in but not yet uploaded, the file is refused with a sync message and no dialog
        // opens.
        r = ask(QStringLiteral("shareFile('x.msd', r)"));
        QVERIFY(!r.value(QStringLiteral("success")).toBool());
        QCOMPARE(r.value(QStringLiteral("error")).toString(), QStringLiteral("“x.msd” is not on the server yet. Sync it now to share it."));
        QCOMPARE(dialogs(), 0);

        SharedAnswer<CloudSyncManager::Failure> synced;
        // Uploads the file and waits for the result. An empty failure means success; otherwise its
        // text is shown.
        sync.forceSyncFile(path(QStringLiteral("a/x.msd")), CloudSyncManager::Done(synced.receiver()));
        QVERIFY(synced.wait("the upload"));
        QVERIFY2(!*synced, qPrintable(synced->value_or(QString())));
        // Now the share succeeds, names the file, and its dialog becomes visible.
        r = ask(QStringLiteral("shareFile('x.msd', r)"));
        QVERIFY2(r.value(QStringLiteral("success")).toBool(), qPrintable(r.value(QStringLiteral("error")).toString()));
        QCOMPARE(r.value(QStringLiteral("fileName")).toString(), QStringLiteral("x.msd"));
        QTRY_COMPARE(dialogs(), 1);
        // Closes the dialogs so that no later function sees them.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<FileSharingDialog *>(widget))
                widget->close();
    }

    void requestWithoutIdIsNotAnswered()
    {
        // Posts getFileList without a requestId and counts any reply through a replaced callback.
        // After 500 ms in the page, the original callback is put back and __settled is set.
        QVERIFY(evaluate(m_pages.editor,
                         QStringLiteral("window.__unanswered = 0; const own = window.fileUtilityAPI.onResponse;"
                                        "window.fileUtilityAPI.onResponse = () => window.__unanswered++;"
                                        "window.webkit.messageHandlers.fileUtilityAPI.postMessage({action: 'getFileList'});"
                                        "setTimeout(() => { window.fileUtilityAPI.onResponse = own; window.__settled = true; }, 500);")).ok);
        QTRY_VERIFY(value(m_pages.editor, QStringLiteral("window.__settled === true")).toBool());
        // The request without an id received no reply.
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.__unanswered")).toInt(), 0);
    }

    void newFilesNeverOverwriteOrLeaveTheDocumentsFolder()
    {
        // New files go into the application's documents folder. The file exists, becomes current,
        // joins the recent files and appears among the virtual folders' paths.
        const QString documents = FileUtilityInterface::documentsFolder();
        QVariantMap r = ask(QStringLiteral("createNewFile('diagram.msd', r)"));
        QVERIFY2(r.value(QStringLiteral("success")).toBool(), qPrintable(r.value(QStringLiteral("error")).toString()));
        const QString created = documents + QStringLiteral("/diagram.msd");
        QCOMPARE(r.value(QStringLiteral("data")).toMap().value(QStringLiteral("path")).toString(), created);
        QVERIFY(QFileInfo(created).isFile());
        QCOMPARE(m_pages.delegate->currentFilePath().value_or(QString()), created);
        QVERIFY(m_pages.delegate->recentFiles().contains(created));
        QVERIFY(m_pages.delegate->allVirtualFolderFilePaths().contains(created));

        // Giving the existing name again is refused, and the file keeps "keep me".
        writeFile(created, "keep me");
        r = ask(QStringLiteral("createNewFile('diagram.msd', r)"));
        QCOMPARE(r.value(QStringLiteral("success")).toBool(), false);
        QCOMPARE(readFile(created), QByteArray("keep me"));

        // The folder's entries, hidden ones included, are listed before the bad names and compared
        // afterwards, so a refused name must create nothing.
        const QStringList before = QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Each name must be refused. The list covers parent or sub paths, backslashes, line
        // breaks, a tab, the Unicode line and paragraph separators, bidirectional control
        // characters, a leading dash or dot, and names too long in UTF-8 (252 a plus ".msd" is 256
        // bytes; 128 é are 256 bytes). It also covers a name with no ending, a non-diagram ending
        // and a lone space.
        for (const QString &name : {QStringLiteral("../escape.msd"), QStringLiteral("sub/inner.msd"),
                                    QStringLiteral("..\\\\escape.msd"), QStringLiteral(".."), QStringLiteral("a\nb.msd"),
                                    QStringLiteral("a\rb.msd"), QStringLiteral("a\tb.msd"), QStringLiteral("a\u2028b.msd"),
                                    QStringLiteral("a\u2029b.msd"), QStringLiteral("invoice_\u202Efdp.msd"),
                                    QStringLiteral("a\u202Ab.msd"), QStringLiteral("a\u2066b.msd"),
                                    QStringLiteral("-rf.msd"), QStringLiteral(".hidden.msd"),
                                    QString(252, QLatin1Char('a')) + QStringLiteral(".msd"),
                                    QString(128, QChar(0x00e9)), QStringLiteral("diagram"), QStringLiteral("run.sh"),
                                    QStringLiteral(" ")}) {
            r = ask(QStringLiteral("createNewFile(") + jsonLiteral(name) + QStringLiteral(", r)"));
            QVERIFY2(!r.value(QStringLiteral("success")).toBool(), qPrintable(name));
            QVERIFY(r.value(QStringLiteral("error")).toString().startsWith(QLatin1String("Invalid file name: ")));
        }
        QCOMPARE(QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // 255 bytes is still a name.
        r = ask(QStringLiteral("createNewFile(") + jsonLiteral(QString(251, QLatin1Char('b')) + QStringLiteral(".msd"))
                + QStringLiteral(", r)"));
        QVERIFY(r.value(QStringLiteral("success")).toBool());
        // Nothing named escape.msd appeared in the folder above the documents folder.
        QVERIFY(!QFileInfo::exists(QFileInfo(documents).path() + QStringLiteral("/escape.msd")));

        // Without a name, a file named untitled- with eight uppercase hex digits and .msd is
        // created in the documents folder.
        r = ask(QStringLiteral("createNewFile(r)"));
        const QString untitled = r.value(QStringLiteral("data")).toMap().value(QStringLiteral("name")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^untitled-[0-9A-F]{8}\\.msd$")).match(untitled).hasMatch());
        QVERIFY(QFileInfo(documents + QLatin1Char('/') + untitled).isFile());
    }

    void applyAndUndoReportFailures()
    {
        // A file that cannot be written: its folder is a regular file.
        writeFile(path(QStringLiteral("plain")), "x");
        const QString unwritable = path(QStringLiteral("plain/blocked.msd"));
        // The unwritable file is added to the recent files and made current, so the page's
        // requests can reach it.
        m_pages.delegate->setRecentFiles(m_pages.delegate->recentFiles() << unwritable);
        m_pages.delegate->setCurrentFilePath(unwritable);
        // Accepting a proposal whose file cannot be written says which file failed.
        m_pages.delegate->fileModificationTracker()->recordModification(unwritable, QStringLiteral("blocked.msd"),
                                                                        QStringLiteral("before"), QStringLiteral("after"));
        // A short wait after the proposal is recorded and before the request.
        QTest::qWait(20);
        QVariantMap r = ask(QStringLiteral("applyAllChanges(r)"));
        QCOMPARE(r.value(QStringLiteral("success")).toBool(), false);
        // The failure names blocked.msd.
        QVERIFY(r.value(QStringLiteral("error")).toString().contains(QLatin1String("blocked.msd")));

        // Rejecting writes nothing: the proposal goes and the file keeps its own text.
        m_pages.delegate->fileModificationTracker()->recordModification(unwritable, QStringLiteral("blocked.msd"),
                                                                        QStringLiteral("before"), QStringLiteral("after"));
        QTest::qWait(20);
        r = ask(QStringLiteral("undoAllChanges(r)"));
        // Undo succeeds even though the file cannot be written. It removes the proposal and leaves
        // the editor's text for the file at its before text.
        QCOMPARE(r.value(QStringLiteral("success")).toBool(), true);
        QVERIFY(!m_pages.delegate->lookupFileModification(unwritable));
        QCOMPARE(m_pages.delegate->latestEditorText(unwritable), std::optional<QString>(QStringLiteral("before")));

        // Saving a known, writable current file works and answers after the write.
        const QString target = path(QStringLiteral("a/x.msd"));
        m_pages.delegate->setCurrentFilePath(target);
        // New text is put in the editor and then saved. The reply comes after the write, so the
        // file can be read right after it.
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.codeEditor.setValue('sequenceDiagram\\n    A->>B: saved')")).ok);
        r = ask(QStringLiteral("saveFileChanges(r)"));
        QVERIFY2(r.value(QStringLiteral("success")).toBool(), qPrintable(r.value(QStringLiteral("error")).toString()));
        QCOMPARE(readFile(target), QByteArray("sequenceDiagram\n    A->>B: saved"));

        // With no current file, a save is refused with its message, apply answers success, and
        // showDiff answers a fixed message.
        m_pages.delegate->setCurrentFilePath(std::nullopt);
        QCOMPARE(ask(QStringLiteral("saveFileChanges(r)")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No file currently selected"));
        QCOMPARE(ask(QStringLiteral("applyAllChanges(r)")).value(QStringLiteral("success")).toBool(), true);
        QCOMPARE(ask(QStringLiteral("showDiff('anything', r)")).value(QStringLiteral("message")).toString(),
                 QStringLiteral("Diff editor shown"));
    }

    // Undo shows the restored file a moment later; a file opened in that moment keeps the editor.
    void undoReloadLeavesAFileOpenedMeanwhile()
    {
        // Two files outside the lists; the modification history is emptied before the steps.
        const QString first = path(QStringLiteral("undo-first.msd"));
        const QString second = path(QStringLiteral("undo-second.msd"));
        writeFile(first, "sequenceDiagram\n    A->>B: first");
        writeFile(second, "sequenceDiagram\n    A->>B: second");
        m_pages.delegate->fileModificationTracker()->setFileModificationHistory({});
        QVERIFY(m_pages.delegate->openDocumentAtPath(first));
        // Undo is asked while first is shown, and second is opened right after, within the moment
        // before the undone file would be shown again.
        QVERIFY(ask(QStringLiteral("undoAllChanges(r)")).value(QStringLiteral("success")).toBool());
        QVERIFY(m_pages.delegate->openDocumentAtPath(second));
        // Waits until the editor shows second's text.
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(),
                     QStringLiteral("sequenceDiagram\n    A->>B: second"));
        QTest::qWait(400); // the moment after the undo has passed
        // After the wait, the editor still shows second, not first.
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(),
                 QStringLiteral("sequenceDiagram\n    A->>B: second"));
    }

    // A proposal is reviewed against the file's own text: when its disk text cannot be read,
    // the editor page's proposal is refused, saying why and naming the file, instead of being
    // reviewed against nothing. Nothing is recorded or awaits review, the file shown stays
    // shown and the file keeps its bytes.
    void aProposalForAFileWhoseTextCannotBeReadIsRefused_data()
    {
        // Two unreadable contents: a UTF-16 one starting with a byte order mark, and one
        // containing a NUL byte. The sizes are given explicitly so the NUL bytes are kept.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("utf-16") << QByteArray("\xff\xfe" "A\0-\0>\0B\0", 10) << QStringLiteral("UTF-16");
        QTest::newRow("binary") << QByteArray("seq\0uence", 9) << QStringLiteral("binary");
    }
    void aProposalForAFileWhoseTextCannotBeReadIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        m_pages.delegate->fileModificationTracker()->setFileModificationHistory({});
        // Each row gets its own file, named after the data tag.
        const QString unreadable = path(QStringLiteral("a/unreadable-%1.msd").arg(QString::fromLatin1(QTest::currentDataTag())));
        writeFile(unreadable, bytes);
        const QString shown = path(QStringLiteral("a/z.msd"));
        m_pages.delegate->setRecentFiles({unreadable, shown});
        // A readable file is opened and shown first, so the checks below can see that the refusal
        // leaves it shown.
        QVERIFY(m_pages.delegate->openDocumentAtPath(shown));
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(),
                     QString::fromUtf8(readFile(shown)));

        const QVariantMap r = ask(QStringLiteral("setFileContent(") + jsonLiteral(unreadable)
                                  + QStringLiteral(", 'sequenceDiagram\\n    A->>B: proposed', r)"));
        const QString error = r.value(QStringLiteral("error")).toString();
        QCOMPARE(r.value(QStringLiteral("success")).toBool(), false);
        // The error must start with the read failure, name the file, and give this row's reason.
        QVERIFY2(error.startsWith(QStringLiteral("Failed to read file: ")) && error.contains(QFileInfo(unreadable).fileName())
                     && error.contains(reason),
                 qPrintable(error));
        QVERIFY(!m_pages.delegate->lookupFileModification(unreadable));
        QVERIFY(!m_pages.delegate->modifiedFiles().contains(unreadable));
        QCOMPARE(m_pages.delegate->currentFilePath(), std::optional<QString>(shown));
        QCOMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(), QString::fromUtf8(readFile(shown)));
        QCOMPARE(readFile(unreadable), bytes);
        // No page save refusal is left waiting after the refused proposal.
        QVERIFY(!ProposalsAwaitingReview::pageSaveRefusal());
    }

    void proposalForATreeFileShowsTheDiff()
    {
        // tree-only.msd is known only through the virtual folder set up in initTestCase.
        const QString file = path(QStringLiteral("b/tree-only.msd"));
        const QVariantMap r = ask(QStringLiteral("setFileContent('tree-only.msd', '@startuml\\nA -> C\\n@enduml', r)"));
        QVERIFY2(r.value(QStringLiteral("success")).toBool(), qPrintable(r.value(QStringLiteral("error")).toString()));
        // Taking the proposal makes the file current and marks it modified.
        QCOMPARE(m_pages.delegate->currentFilePath().value_or(QString()), file);
        QVERIFY(m_pages.delegate->modifiedFiles().contains(file));
        QTRY_VERIFY(m_pages.delegate->lookupFileModification(file));
        // The proposal's before text is the file's text on disk.
        QCOMPARE(m_pages.delegate->lookupFileModification(file)->before, QStringLiteral("@startuml\nA -> B\n@enduml"));
        QTRY_COMPARE(value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(),
                     QStringLiteral("@startuml\nA -> C\n@enduml"));
        // The editor shows the proposed text while the file on disk keeps its bytes.
        QCOMPARE(readFile(file), QByteArray("@startuml\nA -> B\n@enduml"));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(FileUtilityInterfaceTest)
#include "tst_fileutilityinterface.moc"
