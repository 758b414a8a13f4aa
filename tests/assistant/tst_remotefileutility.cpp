// The assistant page's file interface, driven from the real assistant test page through the
// real bridge, against real files and the real editor page.

#include "assistant/AssistantFixture.h"
#include "ReadOnlyFolder.h"
#include "StdoutCapture.h"
#include "HeldPage.h"

#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/OverwritePrompt.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QScopeGuard>
#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <sys/stat.h>
#include <csignal>

using Assistant::Fixture;

namespace {
const QByteArray kDiagram = "sequenceDiagram\n    Alice->>Bob: Hello\n";
const QString kProposed = QStringLiteral("sequenceDiagram\n    Alice->>Bob: Hello\n    Bob-->>Alice: Hi 'there' \\o/\n");

QString js(const QString &text)
{
    return jsonLiteral(text);
}
} // namespace

class TestRemoteFileUtility : public QObject
{
    Q_OBJECT

private:
    Fixture f;
    QTemporaryDir dir;
    QString a, b, nestedB, outside, documents;
    QStringList posted;

    void setTree(const QList<VirtualFolder> &tree) { f.pages.delegate->setVirtualFolders(tree); }
    // The user opens `path`; the editor shows `text`.
    bool show(const QString &path, const QString &text)
    {
        return f.pages.delegate->openDocumentAtPath(path) && PageTest::editorShows(f.pages.editor, text, 60000);
    }

    // A root folder holding a.msd and b.msd, and a folder "Work" holding another b.msd.
    QList<VirtualFolder> standardTree()
    {
        VirtualFolder work{QUuid::createUuid(), QStringLiteral("Work"), {FileTreeItem::file(nestedB)}, true};
        VirtualFolder root{QUuid::createUuid(), QString(), {FileTreeItem::file(a), FileTreeItem::file(b)}, true};
        return {root, {QUuid::createUuid(), QStringLiteral("Projects"), {FileTreeItem::folder(work)}, true}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        QDir(dir.path()).mkpath(QStringLiteral("docs"));
        a = dir.filePath(QStringLiteral("a.msd"));
        b = dir.filePath(QStringLiteral("b.msd"));
        nestedB = dir.filePath(QStringLiteral("work/b.msd"));
        outside = dir.filePath(QStringLiteral("outside.msd"));
        documents = dir.filePath(QStringLiteral("docs"));
        AssistantServices services;
        services.documentsFolder = documents;
        QVERIFY(f.open(services));
        NotificationCenter::defaultCenter().observe(QStringLiteral("SelectFile"), this, [this](const QVariant &o, const QVariantMap &) {
            posted << QStringLiteral("SelectFile:") + o.toString();
        });
        NotificationCenter::defaultCenter().observe(QStringLiteral("ShowTextEditor"), this,
                                                    [this](const QVariant &, const QVariantMap &) { posted << QStringLiteral("ShowTextEditor"); });
    }

    void init()
    {
        for (const QString &path : {a, b, nestedB, outside})
            QVERIFY(Assistant::writeFile(path, kDiagram + "    %% " + QFileInfo(path).path().toUtf8() + "/" + QFileInfo(path).fileName().toUtf8() + "\n"));
        setTree(standardTree());
        f.pages.delegate->setRecentFiles({});
        f.pages.delegate->setCurrentFilePath(std::nullopt);
        f.pages.delegate->fileModificationTracker()->setFileModificationHistory({});
        f.pages.delegate->fileModificationTracker()->setFileContentStorage({});
        f.pages.delegate->fileModificationTracker()->setModifiedFiles({});
        PageTest::evaluate(f.pages.editor, QStringLiteral("window.setEditorContentWithoutChangeTracking('')"));
        QTest::qWait(20);
        posted.clear();
    }

    void cleanupTestCase() { f.close(); }

    void fileListWalksTheTreeInOrder()
    {
        const QVariantMap reply = f.ask(QStringLiteral("getFileList"));
        QVERIFY(reply.value(QStringLiteral("success")).toBool());
        QStringList seen;
        for (const QVariant &entry : reply.value(QStringLiteral("data")).toList()) {
            const QVariantMap e = entry.toMap();
            seen << e.value(QStringLiteral("type")).toString() + QLatin1Char(':') + e.value(QStringLiteral("name")).toString();
        }
        QCOMPARE(seen, (QStringList{"file:a.msd", "file:b.msd", "folder:Projects", "folder:Work", "file:b.msd"}));
        const QVariantMap folder = reply.value(QStringLiteral("data")).toList().at(2).toMap();
        QCOMPARE(folder.value(QStringLiteral("path")).toString(),
                 uuidText(f.pages.delegate->virtualFolders().at(1).id));

        // Files of other kinds kept in the list are not named to the page.
        const QString key = dir.filePath(QStringLiteral("id_rsa"));
        const QString conf = dir.filePath(QStringLiteral("work/victim.conf"));
        QVERIFY(Assistant::writeFile(key, "secret"));
        QVERIFY(Assistant::writeFile(conf, "secret=1"));
        setTree({{QUuid::createUuid(), QString(), {FileTreeItem::file(key), FileTreeItem::file(a), FileTreeItem::file(conf)}, true}});
        QStringList named;
        for (const QVariant &entry : f.ask(QStringLiteral("getFileList")).value(QStringLiteral("data")).toList())
            named << entry.toMap().value(QStringLiteral("path")).toString();
        QCOMPARE(named, QStringList{a});

        setTree({});
        const QVariantMap empty = f.ask(QStringLiteral("getFileList"));
        QVERIFY(empty.value(QStringLiteral("success")).toBool());
        QCOMPARE(empty.value(QStringLiteral("data")).toList().size(), 0);
    }

    void currentFileAnswers()
    {
        QCOMPARE(f.ask(QStringLiteral("getCurrentSelectedFile")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No file currently selected"));
        QCOMPARE(f.ask(QStringLiteral("getCurrentFile")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No file currently selected"));

        QVERIFY(show(a, QString::fromUtf8(Assistant::readFile(a))));
        const QVariantMap selected = f.ask(QStringLiteral("getCurrentSelectedFile")).value(QStringLiteral("data")).toMap();
        QCOMPARE(selected.value(QStringLiteral("name")).toString(), QStringLiteral("a.msd"));
        QCOMPARE(selected.value(QStringLiteral("path")).toString(), a);
        for (const QString &action : {QStringLiteral("getCurrentFile"), QStringLiteral("getCurrentSelectedFileContent")}) {
            const QVariantMap content = f.ask(action);
            QVERIFY(content.value(QStringLiteral("success")).toBool());
            QCOMPARE(content.value(QStringLiteral("data")).toString().toUtf8(), Assistant::readFile(a));
            QCOMPARE(content.value(QStringLiteral("fileName")).toString(), QStringLiteral("a.msd"));
            QCOMPARE(content.value(QStringLiteral("filePath")).toString(), a);
        }

        // A current file gone from disk is not reached.
        const QString gone = dir.filePath(QStringLiteral("gone.msd"));
        f.pages.delegate->setCurrentFilePath(gone);
        QCOMPARE(f.ask(QStringLiteral("getCurrentFile")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No diagram document is shown"));
    }

    void fileContentReachesOnlyKnownFiles_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expectedPath"); // empty: refused
        QTest::newRow("name held twice: first in tree order") << "b.msd" << "b";
        QTest::newRow("full path of a tree file") << "nestedB" << "nestedB";
        QTest::newRow("existing file the app does not know") << "outside" << "";
        QTest::newRow("system file") << "/etc/passwd" << "";
        QTest::newRow("path climbing out of a known folder") << "climb" << "";
        QTest::newRow("unknown name") << "nothing.msd" << "";
    }
    void fileContentReachesOnlyKnownFiles()
    {
        QFETCH(QString, given);
        QFETCH(QString, expectedPath);
        const QHash<QString, QString> named{{"b", b}, {"nestedB", nestedB}, {"outside", outside},
                                            {"climb", dir.filePath(QStringLiteral("work/../outside.msd"))}};
        const QString target = named.value(given, given);
        const QVariantMap reply = f.ask(QStringLiteral("getFileContent"), js(target));
        if (expectedPath.isEmpty()) {
            QVERIFY(!reply.value(QStringLiteral("success")).toBool());
            QCOMPARE(reply.value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + target);
        } else {
            QVERIFY(reply.value(QStringLiteral("success")).toBool());
            QCOMPARE(reply.value(QStringLiteral("data")).toString().toUtf8(), Assistant::readFile(named.value(expectedPath)));
            QVERIFY(!reply.contains(QStringLiteral("filePath")));
        }
    }

    // The recent files and the folder tree are stores another program may have written: the
    // page reaches only the regular files among them with a diagram document's name, the
    // notations' own endings included, however it names them, also when one is current.
    void onlyDiagramDocumentsAreReachable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, link (to a file "key"), folder, pipe
        QTest::addColumn<bool>("reachable");
        QTest::newRow("private key") << "id_rsa" << "file" << false;
        QTest::newRow("authorized keys") << "authorized_keys" << "file" << false;
        QTest::newRow("settings") << "settings.conf" << "file" << false;
        QTest::newRow("diagram name linked to a key") << "key-link.msd" << "link" << false;
        QTest::newRow("folder with a diagram name") << "folder.msd" << "folder" << false;
        QTest::newRow("pipe with a diagram name") << "pipe.msd" << "pipe" << false;
        QTest::newRow("puml") << "flow.puml" << "file" << true;
        QTest::newRow("plantuml") << "flow.plantuml" << "file" << true;
        QTest::newRow("pu") << "flow.pu" << "file" << true;
        QTest::newRow("iuml") << "flow.iuml" << "file" << true;
        QTest::newRow("wsd") << "flow.wsd" << "file" << true;
        QTest::newRow("mmd") << "flow.mmd" << "file" << true;
        QTest::newRow("mermaid, capitals") << "flow.MERMAID" << "file" << true;
        QTest::newRow("text") << "flow.text" << "file" << true;
    }
    void onlyDiagramDocumentsAreReachable()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, reachable);
        const QString path = dir.filePath(QStringLiteral("known/") + name);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("known"))));
        const QByteArray held = "ssh-ed25519 AAAA secret\n";
        if (kind == QLatin1String("file")) {
            QVERIFY(Assistant::writeFile(path, held));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(Assistant::writeFile(dir.filePath(QStringLiteral("known/key")), held));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("known/key")), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        }
        const auto cleanup = qScopeGuard([&] {
            f.pages.delegate->setCurrentFilePath(std::nullopt);
            QDir(dir.filePath(QStringLiteral("known"))).removeRecursively();
        });
        // Named in the recent files and the folder tree, and current.
        f.pages.delegate->setRecentFiles({path});
        QList<VirtualFolder> tree = standardTree();
        tree.first().children.append(FileTreeItem::file(path));
        setTree(tree);
        if (reachable)
            QVERIFY(show(path, QString::fromUtf8(held)));
        else
            f.pages.delegate->setCurrentFilePath(path);

        for (const QString &given : {path, name}) {
            const QVariantMap read = f.ask(QStringLiteral("getFileContent"), js(given));
            QCOMPARE(read.value(QStringLiteral("success")).toBool(), reachable);
            if (reachable)
                QCOMPARE(read.value(QStringLiteral("data")).toString().toUtf8(), held);
            else
                QCOMPARE(read.value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + given);
        }
        QCOMPARE(f.ask(QStringLiteral("getCurrentFile")).value(QStringLiteral("success")).toBool(), reachable);
        if (reachable)
            return;
        for (const QString &given : {path, name}) {
            const QVariantMap proposed = f.ask(QStringLiteral("setFileContent"), js(given) + QStringLiteral(", 'replaced'"));
            QCOMPARE(proposed.value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + given);
            QCOMPARE(f.ask(QStringLiteral("selectFileAndShowCodeEditor"), js(given)).value(QStringLiteral("error")).toString(),
                     QStringLiteral("File not found: ") + given);
        }
        QVERIFY(!f.pages.delegate->lookupFileModification(path));
        QVERIFY(!f.diffShown());
        if (kind != QLatin1String("folder") && kind != QLatin1String("pipe"))
            QCOMPARE(Assistant::readFile(path), held);
    }

    // A document the editor opens, the assistant reads and proposes to as the editor reads it:
    // Windows-1252 text, UTF-8 with a few stray bytes, a file past 16 MiB but within the limit.
    void theAssistantReadsDocumentsAsTheEditorDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Windows-1252") << QByteArray("sequenceDiagram\n  A->>B: \x93quoted\x94 \x96 5 \x80\n");
        QTest::newRow("UTF-8 and stray bytes") << QByteArray("sequenceDiagram\n  A->>B: next \xe2\x86\x92 \x93x\x94\n");
        QTest::newRow("17 MB") << QByteArray("sequenceDiagram\n%% ") + QByteArray(17 * 1000 * 1000, 'x') + "\n";
    }
    void theAssistantReadsDocumentsAsTheEditorDoes()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(QStringLiteral("encoded.msd"));
        QVERIFY(Assistant::writeFile(path, bytes));
        const auto cleanup = qScopeGuard([&] {
            f.pages.delegate->fileModificationTracker()->setFileModificationHistory({});
            f.pages.delegate->setCurrentFilePath(std::nullopt);
            QFile::remove(path);
        });
        QList<VirtualFolder> tree = standardTree();
        tree.first().children.append(FileTreeItem::file(path));
        setTree(tree);
        const DocumentFileReader::Result editor = DocumentFileReader::read(path);
        QVERIFY(editor.ok);

        // The page checks what it was given against the editor's text by its length and digest,
        // so the text crosses the page channel once; a large one takes its time on a busy machine.
        const QVariantMap read = Assistant::await(f.view, QStringLiteral(
            "window.ask('getFileContent', %1).then(function (r) {"
            " if (!r.success) { return { error: r.error }; }"
            " return crypto.subtle.digest('SHA-256', new TextEncoder().encode(r.data)).then(function (d) {"
            " return { success: true, length: r.data.length, digest: Array.from(new Uint8Array(d)).map(function (b) {"
            " return ('0' + b.toString(16)).slice(-2); }).join('') }; }); })").arg(js(QStringLiteral("encoded.msd"))),
            300000).toMap();
        QVERIFY2(read.value(QStringLiteral("success")).toBool(), qPrintable(read.value(QStringLiteral("error")).toString()));
        QCOMPARE(read.value(QStringLiteral("length")).toLongLong(), qint64(editor.text.size()));
        QCOMPARE(read.value(QStringLiteral("digest")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(editor.text.toUtf8(), QCryptographicHash::Sha256).toHex()));

        const QString proposed = editor.text.left(40) + QStringLiteral("\n  B->>A: proposed\n");
        const QVariantMap answer = f.ask(QStringLiteral("setFileContent"), js(QStringLiteral("encoded.msd")) + QStringLiteral(", ") + js(proposed),
                                       300000);
        QVERIFY2(answer.value(QStringLiteral("success")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(path));
        QVERIFY(f.pages.delegate->lookupFileModification(path)->before == editor.text);
        QCOMPARE(Assistant::readFile(path), bytes);
    }

    // A proposal larger than a file the editor opens is refused, whichever way the page sends
    // it; counted in bytes of UTF-8, not in characters.
    void anOversizedProposalIsRefused()
    {
        f.pages.delegate->setCurrentFilePath(a);
        const QByteArray before = Assistant::readFile(a);
        StdoutCapture log;
        for (const QString &text : {QStringLiteral("'x'.repeat(20000001)"), QStringLiteral("'\u00e9'.repeat(10000001)")}) {
            const QVariantMap reply = f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + text);
            QVERIFY2(reply.value(QStringLiteral("error")).toString().startsWith(
                         QStringLiteral("The proposed text was refused: it is too large")),
                     qPrintable(reply.value(QStringLiteral("error")).toString()));
        }
        // The page's own interface refused them before their text crossed to the application;
        // posted anyway, the application refuses them itself.
        QVERIFY(!log.soFar().contains("Refused a proposed change"));
        PageTest::evaluate(f.view, QStringLiteral("window.webkit.messageHandlers.fileUtilityAPI.postMessage({ action: "
                                                  "'setFileContent', filePathOrName: %1, content: 'z'.repeat(20000001), "
                                                  "requestId: 'posted anyway' }); true").arg(js(a)));
        PageTest::evaluate(f.view, QStringLiteral("window.webkit.messageHandlers.aiCodeHandler.postMessage("
                                                  "{ code: 'y'.repeat(20000001) }); true"));
        // Twenty megabytes through the page channel, twice: on a busy machine that takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(log.soFar().contains("🚫 Refused a proposed change: it is too large"), 300000);
        QTRY_VERIFY_WITH_TIMEOUT(log.soFar().contains("🚫 Refused the code the page proposed: it is too large"), 300000);
        QVERIFY(!f.pages.delegate->lookupFileModification(a));
        QVERIFY(!f.diffShown());
        QCOMPARE(Assistant::readFile(a), before);
    }

    // A page that logs without end: its lines are written at a bounded rate and the rest are
    // counted, each one either written or counted once; the allowance comes back.
    void aPagesLogLinesAreLimitedInRate()
    {
        StdoutCapture log;
        const int posted = 20000;
        PageTest::evaluate(f.view, QStringLiteral("for (let i = 0; i < %1; ++i)"
                                                  " window.webkit.messageHandlers.consoleLogHandler.postMessage('flood ' + i);"
                                                  " true").arg(posted));
        static const QRegularExpression dropped(QStringLiteral("Dropped (\\d+) console lines of this page"));
        int written = 0;
        int counted = 0;
        const auto tally = [&]() {
            const QString text = QString::fromUtf8(log.soFar());
            written = int(text.count(QStringLiteral("[chatbot] : flood ")));
            counted = 0;
            for (auto it = dropped.globalMatch(text); it.hasNext();)
                counted += it.next().captured(1).toInt();
            return written + counted;
        };
        QTRY_COMPARE(tally(), posted);
        QVERIFY2(counted > 0 && written < posted, qPrintable(QStringLiteral("%1 written, %2 dropped").arg(written).arg(counted)));
        PageTest::evaluate(f.view, QStringLiteral("window.webkit.messageHandlers.consoleLogHandler.postMessage('after the flood'); true"));
        QTRY_VERIFY(log.soFar().contains("[chatbot] : after the flood"));
    }

    // A page that posts requests without end, with 1,000 files listed: its requests are taken at
    // a bounded rate and the rest refused with an answer each, said once in the log; a key the
    // user types meanwhile is taken at once, and the page is answered again once it slows down.
    void aFloodOfRequestsLeavesTheWindowAnswering()
    {
        QDir(dir.path()).mkpath(QStringLiteral("many"));
        VirtualFolder many{QUuid::createUuid(), QStringLiteral("Many"), {}, true};
        for (int i = 0; i < 1000; ++i) {
            const QString path = dir.filePath(QStringLiteral("many/%1.msd").arg(i));
            QVERIFY(Assistant::writeFile(path, kDiagram));
            many.children.append(FileTreeItem::file(path));
        }
        setTree({many});
        StdoutCapture log;
        QLineEdit keys;
        keys.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keys));

        // The key is typed once the flood has begun to arrive.
        QElapsedTimer sinceKey;
        QObject context;
        connect(f.view, &WebView::scriptMessageReceived, &context, [&keys, &sinceKey](const QString &name) {
            if (name != QLatin1String("fileUtilityAPI") || sinceKey.isValid())
                return;
            sinceKey.start();
            QCoreApplication::postEvent(&keys, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        });
        const int posted = 3000;
        PageTest::evaluate(f.view, QStringLiteral(
            "window.flood = { listed: 0, refused: 0, other: 0 };"
            " setTimeout(function () { for (let i = 0; i < %1; ++i) window.fileUtilityAPI.getFileList(function (r) {"
            "   if (r.success && r.data.length === 1001) window.flood.listed++;"
            "   else if (!r.success && /^Too many requests/.test(r.error)) window.flood.refused++;"
            "   else window.flood.other++; }); }, 0); true").arg(posted));
        QTRY_COMPARE(keys.text(), QStringLiteral("a"));
        const qint64 keyMs = sinceKey.elapsed();
        // Generous for a very busy machine; handling the whole flood took minutes.
        QVERIFY2(keyMs < 15000, qPrintable(QStringLiteral("the key waited %1 ms").arg(keyMs)));

        const auto answered = [this]() {
            return PageTest::value(f.view, QStringLiteral("window.flood.listed + window.flood.refused + window.flood.other")).toInt();
        };
        QTRY_COMPARE(answered(), posted);
        const QVariantMap tally = PageTest::value(f.view, QStringLiteral("window.flood")).toMap();
        QVERIFY2(tally.value(QStringLiteral("listed")).toInt() > 0 && tally.value(QStringLiteral("refused")).toInt() > posted / 2
                     && tally.value(QStringLiteral("other")).toInt() == 0,
                 QJsonDocument::fromVariant(tally).toJson(QJsonDocument::Compact).constData());
        QCOMPARE(QString::fromUtf8(log.soFar()).count(QStringLiteral("sends requests faster than they are taken")), 1);

        // The page is answered again once it keeps within its allowance.
        QTRY_VERIFY(f.ask(QStringLiteral("getCurrentSelectedFile")).value(QStringLiteral("error")).toString()
                    == QStringLiteral("No file currently selected"));
    }

    // A page that makes files, or switches the file shown, in a loop: the requests count when the
    // page asked them, a file made or opened weighing a quarter of a second's allowance, so it
    // makes or opens a few at most while it asks; the rest are refused with an answer each, said
    // once. The window gets through them quickly: a key the user types after them reaches the
    // editor, in the file shown, and that file stays shown.
    void aBurstOfFileChangesMakesOrOpensAFew_data()
    {
        QTest::addColumn<QString>("call"); // the page's request, `i` its number in the burst
        QTest::addColumn<int>("burstMs");
        QTest::newRow("createNewFile") << QStringLiteral("createNewFile('burst-' + i + '.msd', answered)") << 200;
        QTest::newRow("selectFileAndShowCodeEditor, two files in turn")
            << QStringLiteral("selectFileAndShowCodeEditor(i % 2 ? window.one : window.two, answered)") << 500;
    }
    void aBurstOfFileChangesMakesOrOpensAFew()
    {
        QFETCH(QString, call);
        QFETCH(int, burstMs);
        AppDelegate *delegate = f.pages.delegate;
        WebView *editor = f.pages.editor;
        // Files of its own: the key typed stays in one of them, unsaved.
        const QString one = dir.filePath(QStringLiteral("burst-one.msd"));
        const QString two = dir.filePath(QStringLiteral("burst-two.msd"));
        QVERIFY(Assistant::writeFile(one, kDiagram) && Assistant::writeFile(two, kDiagram));
        delegate->setRecentFiles({one, two});
        QVERIFY(show(one, QString::fromUtf8(kDiagram)));
        const QStringList documentsBefore = QDir(documents).entryList(QDir::Files);
        int switches = 0;
        QObject context;
        connect(delegate, &AppDelegate::currentFilePathChanged, &context, [&switches]() { ++switches; });
        StdoutCapture log;

        PageTest::evaluate(f.view, QStringLiteral(
            "window.one = %1; window.two = %2; window.burst = { asked: 0, made: 0, refused: 0, other: 0 };"
            " var answered = function (r) {"
            "   if (r.success) window.burst.made++;"
            "   else if (/^Too many files made or opened/.test(r.error)) window.burst.refused++;"
            "   else if (++window.burst.other === 1) window.burst.firstOther = r.error; };"
            " var start = Date.now();"
            " for (var i = 0; Date.now() - start < %3; ++i) { window.burst.asked++; window.fileUtilityAPI.%4; }"
            " window.burst.ms = Date.now() - start; true").arg(js(one), js(two)).arg(burstMs).arg(call));
        const auto answered = [this]() {
            return PageTest::value(f.view, QStringLiteral("window.burst.made + window.burst.refused + window.burst.other"
                                                          " === window.burst.asked")).toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 120000);
        const QVariantMap burst = PageTest::value(f.view, QStringLiteral("window.burst")).toMap();
        const QByteArray tally = QJsonDocument::fromVariant(burst).toJson(QJsonDocument::Compact);
        // The allowance holds four at once and four a second: the page asked for burst.ms.
        const int most = 4 + burst.value(QStringLiteral("ms")).toInt() / 250 + 1;
        const int made = burst.value(QStringLiteral("made")).toInt();
        QVERIFY2(made >= 1 && made <= most && burst.value(QStringLiteral("other")).toInt() == 0, tally.constData());
        QCOMPARE(made + burst.value(QStringLiteral("refused")).toInt(), burst.value(QStringLiteral("asked")).toInt());
        QVERIFY2(switches <= most, qPrintable(QString::number(switches)));
        if (call.startsWith(QLatin1String("createNewFile")))
            QCOMPARE(QDir(documents).entryList(QDir::Files).size(), documentsBefore.size() + made);
        // Said once a flood (a flood a moment before, of the row before, goes on unsaid).
        QVERIFY(QString::fromUtf8(log.soFar()).count(QStringLiteral("sends requests faster than they are taken")) <= 1);

        // The user types into the file shown; it keeps the key and stays shown.
        const std::optional<QString> shown = delegate->currentFilePath();
        QVERIFY(shown);
        QTRY_VERIFY(PageTest::value(editor, QStringLiteral("!!window.codeEditor && window.codeEditor.getValue() !== null")).toBool());
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor->window()));
        editor->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == editor
                                                    || editor->isAncestorOf(QApplication::focusWidget())));
        QTest::keyClicks(editor->focusProxy(), QStringLiteral("KEY"));
        QTRY_VERIFY(f.editorText().contains(QStringLiteral("KEY")));
        QCOMPARE(delegate->currentFilePath(), shown);
        const QVariantMap read = f.ask(QStringLiteral("getCurrentFile"));
        QCOMPARE(read.value(QStringLiteral("filePath")).toString(), *shown);
        QVERIFY2(read.value(QStringLiteral("data")).toString().contains(QStringLiteral("KEY")), qPrintable(read.value(QStringLiteral("data")).toString()));
    }

    // An assistant that lists the files, then reads the one shown, once a second, with 5,000
    // files listed: every request is answered.
    void aLongListAtAHumanPaceIsAnswered()
    {
        QDir(dir.path()).mkpath(QStringLiteral("long"));
        VirtualFolder listed{QUuid::createUuid(), QStringLiteral("Long"), {}, true};
        for (int i = 0; i < 5000; ++i) {
            const QString path = dir.filePath(QStringLiteral("long/%1.msd").arg(i));
            QVERIFY(Assistant::writeFile(path, kDiagram));
            listed.children.append(FileTreeItem::file(path));
        }
        setTree({listed});
        const QString shown = dir.filePath(QStringLiteral("long/4999.msd"));
        QVERIFY(show(shown, QString::fromUtf8(kDiagram)));
        StdoutCapture log;
        PageTest::evaluate(f.view, QStringLiteral(
            "window.rounds = [];"
            " (function round(left) { if (left === 0) return;"
            "   window.ask('getFileList').then(function (list) { return window.ask('getCurrentFile').then(function (file) {"
            "     window.rounds.push((list.success ? list.data.length : list.error) + ' ' + (file.success ? file.fileName : file.error));"
            "     setTimeout(round, 1000, left - 1); }); }); })(5); true"));
        QTRY_COMPARE_WITH_TIMEOUT(PageTest::value(f.view, QStringLiteral("window.rounds.length")).toInt(), 5, 120000);
        const QStringList rounds = PageTest::value(f.view, QStringLiteral("window.rounds")).toStringList();
        QCOMPARE(rounds, QStringList(5, QStringLiteral("5001 4999.msd")));
        QVERIFY(!log.soFar().contains("faster than they are taken"));
    }

    void fileContentPrefersUnsavedAndProposedText()
    {
        FileModificationTracker *tracker = f.pages.delegate->fileModificationTracker();
        tracker->recordModification(a, QStringLiteral("a.msd"), QString::fromUtf8(kDiagram), QStringLiteral("proposed"));
        tracker->storeOriginalContent(QStringLiteral("original"), a);
        QTest::qWait(20);
        QCOMPARE(f.ask(QStringLiteral("getFileContent"), js(a)).value(QStringLiteral("data")).toString(), QStringLiteral("proposed"));
        tracker->storeUpdatedContent(QStringLiteral("typed"), a, false);
        QTest::qWait(20);
        QCOMPARE(f.ask(QStringLiteral("getFileContent"), js(QStringLiteral("a.msd"))).value(QStringLiteral("data")).toString(),
                 QStringLiteral("typed"));
        // The same-named file elsewhere never lends its stored texts.
        QCOMPARE(f.ask(QStringLiteral("getFileContent"), js(nestedB)).value(QStringLiteral("data")).toString().toUtf8(),
                 Assistant::readFile(nestedB));
        QCOMPARE(f.ask(QStringLiteral("getFileContent"), QStringLiteral("undefined")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("filePathOrName is required"));
    }

    // A file whose unsaved text was restored from a recovery copy (nothing typed in this run)
    // answers that text, as setFileContent takes it, never the stale text on disk.
    void fileContentOfARestoredFileIsTheUsersText()
    {
        const QString typed = QString::fromUtf8(Assistant::readFile(a)) + QStringLiteral("    Me->>You: typed before the restart\n");
        QVERIFY(RecoveryFileManager::saveRecoveryVersion(a, typed));
        f.pages.delegate->markFileModified(a);
        for (const QString &target : {a, QStringLiteral("a.msd")})
            QCOMPARE(f.ask(QStringLiteral("getFileContent"), js(target)).value(QStringLiteral("data")).toString(), typed);

        // Another program puts a link to a key in the copy's place: the page gets the file's
        // own text, never what the link leads to.
        const QString copy = *RecoveryFileManager::getRecoveryFileURL(a);
        QTemporaryDir elsewhere;
        const QString key = elsewhere.filePath(QStringLiteral("id_rsa"));
        QFile secret(key);
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("-----BEGIN PRIVATE KEY-----") > 0);
        secret.close();
        QVERIFY(QFile::remove(copy) && QFile::link(key, copy));
        for (const QString &target : {a, QStringLiteral("a.msd")})
            QCOMPARE(f.ask(QStringLiteral("getFileContent"), js(target)).value(QStringLiteral("data")).toString().toUtf8(),
                     Assistant::readFile(a));

        QVERIFY(RecoveryFileManager::saveRecoveryVersion(a, typed));
        QVERIFY(show(a, typed));
        QCOMPARE(f.ask(QStringLiteral("getCurrentFile")).value(QStringLiteral("data")).toString(), typed);
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    // A proposal is the user's to decide: the page's own save and apply are refused while it
    // awaits review, and the user's Accept All is what writes it.
    void pageSaveWaitsForTheReview()
    {
        const QByteArray aDisk = Assistant::readFile(a);
        f.pages.delegate->setCurrentFilePath(b);
        const QVariantMap reply = f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed));
        QVERIFY(reply.value(QStringLiteral("success")).toBool());
        QCOMPARE(f.pages.delegate->currentFilePath(), std::optional<QString>(a));
        QVERIFY(posted.contains(QStringLiteral("SelectFile:") + a));
        QTRY_VERIFY(f.diffShown());
        QCOMPARE(f.editorText(), kProposed);
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(a));
        const auto change = f.pages.delegate->lookupFileModification(a);
        QCOMPARE(change->before.toUtf8(), aDisk);
        QCOMPARE(change->after, kProposed);
        QVERIFY(!change->applied);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(a));

        const QString refusal = QStringLiteral("The proposed change of “a.msd” awaits the user's review");
        for (const QString &action : {QStringLiteral("saveFileChanges"), QStringLiteral("applyAllChanges")}) {
            const QVariantMap refused = f.ask(action);
            QCOMPARE(refused.value(QStringLiteral("success")).toBool(), false);
            QCOMPARE(refused.value(QStringLiteral("error")).toString(), refusal);
        }
        QTest::qWait(200);
        QCOMPARE(Assistant::readFile(a), aDisk);
        QVERIFY(!f.pages.delegate->lookupFileModification(a)->applied);
        QVERIFY(f.diffShown());

        QVERIFY(f.acceptAll());
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(a)), kProposed);
        QVERIFY(f.pages.delegate->lookupFileModification(a)->applied);
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(a));
        QTRY_VERIFY(!f.diffShown());
        // Nothing awaits review now: the page's save writes the text shown.
        QVERIFY(f.ask(QStringLiteral("saveFileChanges")).value(QStringLiteral("success")).toBool());
        const QVariantMap applied = f.ask(QStringLiteral("applyAllChanges"));
        QVERIFY(applied.value(QStringLiteral("success")).toBool());
        QCOMPARE(applied.value(QStringLiteral("failed")).toList().size(), 0);
        QCOMPARE(QString::fromUtf8(Assistant::readFile(a)), kProposed);
    }

    // The editor's own Accept is the same road as the page's: the text the review shows (keys
    // typed into it included) is written, the mark goes, and a later Ctrl+S writes that text.
    void editorAcceptSavesTheTextShown()
    {
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(Assistant::readFile(a))));
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed)).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Carol->>Bob: typed in the review\n"));
        const QString accepted = kProposed + QStringLiteral("    Carol->>Bob: typed in the review\n");
        QTRY_COMPARE(f.pages.delegate->latestEditorText(a), std::optional<QString>(accepted));
        PageTest::evaluate(f.pages.editor, QStringLiteral("document.getElementById('accept-all').click()"));
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(a)), accepted);
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(a));
        QVERIFY(f.pages.delegate->lookupFileModification(a)->applied);
        QVERIFY(!f.diffShown());
        f.pages.delegate->saveCurrentFile();
        QTest::qWait(300);
        QCOMPARE(QString::fromUtf8(Assistant::readFile(a)), accepted);
        QVERIFY(!f.pages.delegate->modifiedFiles().contains(a));
    }

    // A quit during a review keeps both texts apart: the recovery copy holds the user's own
    // typing, the proposal store the proposal with the keys typed into it.
    void quitDuringReviewKeepsBothTexts()
    {
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        const QString aDisk = QString::fromUtf8(Assistant::readFile(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, aDisk));
        const QString own = aDisk + QStringLiteral("    Alice->>Carol: mine\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Alice->>Carol: mine\n"));
        QTRY_COMPARE(f.pages.delegate->latestEditorText(a), std::optional<QString>(own));
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed)).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Bob->>Carol: key in review\n"));
        const QString reviewed = kProposed + QStringLiteral("    Bob->>Carol: key in review\n");
        QTRY_COMPARE(f.pages.delegate->latestEditorText(a), std::optional<QString>(reviewed));

        f.pages.delegate->writeRecoveryCopyOnQuit();
        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(a);
        QVERIFY(copy);
        QCOMPARE(QString::fromUtf8(Assistant::readFile(*copy)), own);
        const PendingProposalStore::Entry kept = PendingProposalStore::load().value(a);
        QCOMPARE(kept.before, own);
        QCOMPARE(kept.proposed, kProposed);
        QCOMPARE(kept.reviewed, reviewed);
        const QFileInfo store(*RecoveryFileManager::recoveryDirectory() + QLatin1Char('/') + PendingProposalStore::storeFileName);
        QCOMPARE(store.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QString::fromUtf8(Assistant::readFile(a)), aDisk);

        // Decided: nothing of the proposal is kept any more.
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        QTRY_VERIFY(!f.pages.delegate->lookupFileModification(a));
        QVERIFY(!PendingProposalStore::load().contains(a));
        QTRY_COMPARE(f.editorText(), own);
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    // Another program changed the file during the review and the user had nothing unsaved:
    // rejecting shows the file as it is on disk, unmarked, and the page reads that text too.
    void rejectAfterAnOutsideChangeShowsTheDisk()
    {
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(Assistant::readFile(a))));
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed)).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        const QByteArray outside = "sequenceDiagram\n    Other->>Program: wrote this\n";
        QVERIFY(Assistant::writeFile(a, outside));
        QTest::qWait(1500); // the change on disk has been noticed (and left alone: a review is open)
        QCOMPARE(f.editorText(), kProposed);
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        QTRY_VERIFY(!f.diffShown());
        QTRY_COMPARE(f.editorText().toUtf8(), outside);
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(a));
        QCOMPARE(f.ask(QStringLiteral("getFileContent"), js(a)).value(QStringLiteral("data")).toString().toUtf8(), outside);
        QCOMPARE(f.ask(QStringLiteral("getCurrentFile")).value(QStringLiteral("data")).toString().toUtf8(), outside);
        QCOMPARE(Assistant::readFile(a), outside);
    }

    // The assistant switching the editor to another file takes the same road as the user:
    // the editor shows that file, the file left keeps its unsaved text in its recovery copy, and
    // later typing belongs to the new file only.
    void switchingFilesKeepsTheTextLeft_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("select") << QStringLiteral("selectFileAndShowCodeEditor");
        QTest::newRow("propose a change") << QStringLiteral("setFileContent");
    }
    void switchingFilesKeepsTheTextLeft()
    {
        QFETCH(QString, action);
        const QByteArray aDisk = Assistant::readFile(a);
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QTRY_COMPARE(f.editorText().toUtf8(), aDisk);
        const QString typed = QString::fromUtf8(aDisk) + QStringLiteral("    Bob->>Alice: typed in a\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Bob->>Alice: typed in a\n"));
        QTRY_COMPARE(f.pages.delegate->latestEditorText(a), std::optional<QString>(typed));

        const QString arguments = action == QLatin1String("setFileContent") ? js(b) + QStringLiteral(", ") + js(kProposed) : js(b);
        QVERIFY(f.ask(action, arguments).value(QStringLiteral("success")).toBool());
        QCOMPARE(f.pages.delegate->currentFilePath(), std::optional<QString>(b));
        const QString bShown = action == QLatin1String("setFileContent") ? kProposed : QString::fromUtf8(Assistant::readFile(b));
        QTRY_COMPARE(f.editorText(), bShown);

        // The text left is in a's recovery copy at once, and a on disk is untouched.
        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(a);
        QVERIFY(copy);
        QCOMPARE(QString::fromUtf8(Assistant::readFile(*copy)), typed);
        QCOMPARE(Assistant::readFile(a), aDisk);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(a));
        QVERIFY(f.ask(QStringLiteral("selectFileAndShowCodeEditor"), js(a)).value(QStringLiteral("success")).toBool());
        QTRY_COMPARE(f.editorText(), typed);
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    // A proposal arriving over the user's unsaved typing is reviewed against that typing, and
    // rejecting it gives the typing back; saving meanwhile saves the typing and keeps the
    // proposal; another file's typing is never touched.
    void rejectKeepsTheUsersOwnText()
    {
        const QByteArray aDisk = Assistant::readFile(a);
        const QByteArray bDisk = Assistant::readFile(b);
        QVERIFY(f.pages.delegate->openDocumentAtPath(b));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(bDisk)));
        const QString bTyped = QString::fromUtf8(bDisk) + QStringLiteral("    Bob->>Carol: typed in b\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Bob->>Carol: typed in b\n"));
        QTRY_COMPARE(f.pages.delegate->latestEditorText(b), std::optional<QString>(bTyped));

        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(aDisk)));
        const QString aTyped = QString::fromUtf8(aDisk) + QStringLiteral("    Alice->>Carol: typed in a\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Alice->>Carol: typed in a\n"));
        const QString propose = js(a) + QStringLiteral(", ") + js(kProposed);

        // The proposal comes at once, before the edit has even been reported.
        QVERIFY(f.ask(QStringLiteral("setFileContent"), propose).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(a));
        QCOMPARE(f.pages.delegate->lookupFileModification(a)->before, aTyped);
        QCOMPARE(PageTest::value(f.pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(), kProposed);

        // Ctrl+S during the review writes the user's own text; the proposal stays.
        f.pages.delegate->saveCurrentFile();
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(a)), aTyped);
        QTest::qWait(100);
        QVERIFY(!f.pages.delegate->lookupFileModification(a)->applied);
        QVERIFY(f.diffShown());
        QCOMPARE(f.editorText(), kProposed);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(a));

        // Reject All gives back the typed text (now also the saved one); nothing else changes.
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        QTRY_VERIFY(!f.diffShown());
        QTRY_COMPARE(f.editorText(), aTyped);
        QCOMPARE(QString::fromUtf8(Assistant::readFile(a)), aTyped);
        QVERIFY(!f.pages.delegate->lookupFileModification(a));
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(a));
        QCOMPARE(Assistant::readFile(b), bDisk);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(b));
        QCOMPARE(f.pages.delegate->latestEditorText(b), std::optional<QString>(bTyped));

        // Typed again, proposed again, rejected from the editor page's own button.
        const QString aTypedTwice = aTyped + QStringLiteral("    Carol->>Alice: more\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Carol->>Alice: more\n"));
        QVERIFY(f.ask(QStringLiteral("setFileContent"), propose).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        PageTest::evaluate(f.pages.editor, QStringLiteral("document.getElementById('reject-all').click()"));
        QTRY_VERIFY(!f.diffShown());
        QTRY_COMPARE(f.editorText(), aTypedTwice);
        QTest::qWait(100);
        QCOMPARE(f.editorText(), aTypedTwice);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(a));
        QCOMPARE(f.pages.delegate->latestEditorText(a), std::optional<QString>(aTypedTwice));

        // A proposal waiting on b while a is current: rejecting it leaves a's typing alone and
        // gives b back its own unsaved typing.
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(b) + QStringLiteral(", ") + js(kProposed))
                    .value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(b));
        QCOMPARE(f.pages.delegate->lookupFileModification(b)->before, bTyped);
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, aTypedTwice));
        PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        QTRY_VERIFY(!f.pages.delegate->lookupFileModification(b));
        QTest::qWait(100);
        QCOMPARE(f.editorText(), aTypedTwice);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(a));
        QCOMPARE(f.pages.delegate->latestEditorText(b), std::optional<QString>(bTyped));
        QVERIFY(f.pages.delegate->modifiedFiles().contains(b));
        QCOMPARE(Assistant::readFile(b), bDisk);
        QVERIFY(f.pages.delegate->openDocumentAtPath(b));
        QVERIFY(PageTest::editorShows(f.pages.editor, bTyped));
        for (const QString &path : {a, b})
            RecoveryFileManager::deleteRecoveryFile(path);
    }

    // Save As during a review takes the review along: the user's own text is what is written,
    // the review is the new file's from then on (the diff bar, the tracker and the store agree),
    // the file left keeps its disk text with nothing pending, and nothing writes it later.
    void saveAsDuringAReviewTakesTheReviewAlong_data()
    {
        QTest::addColumn<bool>("untitled");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("overItself");
        QTest::addColumn<bool>("handOver");
        QTest::newRow("a file, then Accept All") << false << true << false << false;
        QTest::newRow("a file, then Reject All") << false << false << false << false;
        QTest::newRow("the untitled document, then Accept All") << true << true << false << false;
        QTest::newRow("a file saved as itself, then Accept All") << false << true << true << false;
        QTest::newRow("a file, another handed over and back, then Accept All") << false << true << false << true;
        QTest::newRow("the untitled document, another handed over and back, then Reject All") << true << false << false << true;
    }
    void saveAsDuringAReviewTakesTheReviewAlong()
    {
        QFETCH(bool, untitled);
        QFETCH(bool, accept);
        QFETCH(bool, overItself);
        QFETCH(bool, handOver);
        AppDelegate *delegate = f.pages.delegate;
        const QByteArray bDisk = Assistant::readFile(b);
        const QByteArray aDisk = Assistant::readFile(a);
        const QString target =
            overItself ? a : dir.filePath(QStringLiteral("saved-as-%1%2%3.msd").arg(int(untitled)).arg(int(accept)).arg(int(handOver)));
        if (!overItself)
            QVERIFY(Assistant::writeFile(target, "sequenceDiagram\n    Old->>Text: written over\n"));
        QString own;
        if (untitled) {
            own = QStringLiteral("sequenceDiagram\n    Me->>You: my own draft\n");
            PageTest::typeAtEnd(f.pages.editor, own);
            QTRY_COMPARE(delegate->untitledText(), std::optional<QString>(own));
            PageTest::evaluate(f.view, QStringLiteral("window.webkit.messageHandlers.aiCodeHandler.postMessage({ code: %1 }); true")
                                           .arg(js(kProposed)));
            QTRY_COMPARE(delegate->untitledReviewedAgainst(), std::optional<QString>(own));
        } else {
            own = QString::fromUtf8(aDisk);
            QVERIFY(delegate->openDocumentAtPath(a));
            QVERIFY(PageTest::editorShows(f.pages.editor, own));
            QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed))
                        .value(QStringLiteral("success")).toBool());
            QTRY_VERIFY(delegate->lookupFileModification(a));
        }
        QTRY_VERIFY(f.diffShown());
        QCOMPARE(f.editorText(), kProposed);

        SavePanelHelper::setPresenter([target](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            done(target);
        });
        delegate->saveCurrentFileAs();
        SavePanelHelper::setPresenter({});
        QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(target));
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(target)), own);
        QTRY_COMPARE(delegate->pendingProposalPaths(), QStringList{target});
        QCOMPARE(delegate->lookupFileModification(target)->before, own);
        QCOMPARE(delegate->lookupFileModification(target)->after, kProposed);
        const QHash<QString, PendingProposalStore::Entry> stored = PendingProposalStore::load();
        QCOMPARE(stored.keys(), QList<QString>{target});
        QVERIFY(!PendingProposalStore::untitled());
        QVERIFY(delegate->modifiedFiles().contains(target));
        if (!overItself)
            QTRY_VERIFY(!delegate->modifiedFiles().contains(a));
        QVERIFY(f.diffShown());
        QCOMPARE(f.editorText(), kProposed);
        if (handOver) {
            // Another file handed over, then the new file again: the review is still its own.
            delegate->readFileFromURL(QUrl::fromLocalFile(b));
            QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(b));
            QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(bDisk)));
            QTRY_VERIFY(!f.diffShown());
            delegate->readFileFromURL(QUrl::fromLocalFile(target));
            QTRY_COMPARE(delegate->currentFilePath(), std::optional<QString>(target));
            QTRY_VERIFY(f.diffShown());
            QVERIFY(PageTest::editorShows(f.pages.editor, kProposed));
            QCOMPARE(QString::fromUtf8(Assistant::readFile(target)), own);
            QCOMPARE(delegate->pendingProposalPaths(), QStringList{target});
            QCOMPARE(Assistant::readFile(b), bDisk);
            QVERIFY(!delegate->modifiedFiles().contains(b));
        }

        if (accept)
            QVERIFY(f.acceptAll());
        else
            PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
        const QString result = accept ? kProposed : own;
        QTRY_VERIFY(!f.diffShown());
        QVERIFY(PageTest::editorShows(f.pages.editor, result));
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(target)), result);
        QTRY_VERIFY(!delegate->modifiedFiles().contains(target));
        QVERIFY(delegate->pendingProposalPaths().isEmpty());
        QTest::qWait(200);
        QVERIFY(!delegate->modifiedFiles().contains(a));
        QCOMPARE(Assistant::readFile(b), bDisk);
        // Nothing unsaved is left behind to come back after a restart.
        QVERIFY(!RecoveryFileManager::getRecoveryFileURL(target)
                || !QFileInfo::exists(*RecoveryFileManager::getRecoveryFileURL(target)));
        if (overItself)
            return;
        QCOMPARE(Assistant::readFile(a), aDisk);
        QFile::remove(target);
    }

    // Accept All saves the files with proposals and no other, whichever file is current.
    void acceptSavesOnlyTheProposedFiles()
    {
        const QByteArray bDisk = Assistant::readFile(b);
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed))
                    .value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(a));
        QVERIFY(f.pages.delegate->openDocumentAtPath(b));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(bDisk)));
        const QString bTyped = QString::fromUtf8(bDisk) + QStringLiteral("    Bob->>Carol: typed in b\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Bob->>Carol: typed in b\n"));
        QTRY_COMPARE(f.pages.delegate->latestEditorText(b), std::optional<QString>(bTyped));

        QVERIFY(f.acceptAll());
        QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(a)), kProposed);
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(a)->applied);
        QTRY_VERIFY(!f.pages.delegate->modifiedFiles().contains(a));
        QTest::qWait(100);
        QCOMPARE(Assistant::readFile(b), bDisk);
        QCOMPARE(f.editorText(), bTyped);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(b));

        // The same through the file interface, with b's typing still unsaved.
        QVERIFY(f.ask(QStringLiteral("applyAllChanges")).value(QStringLiteral("success")).toBool());
        QTest::qWait(200);
        QCOMPARE(Assistant::readFile(b), bDisk);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(b));
        RecoveryFileManager::deleteRecoveryFile(b);
    }

    // An accepted change whose save is cancelled (the file changed on disk) or fails stays as
    // the file's unsaved text; it is no longer a proposal, so the next Accept asks nothing.
    void failedAcceptKeepsTheTextAndAsksOnce()
    {
        int asked = 0;
        OverwritePrompt::setPresenter([&asked](const QString &, const QString &, QWidget *, OverwritePrompt::Completion done) {
            ++asked;
            done(false);
        });
        const auto restorePrompt = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(Assistant::readFile(a))));
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed)).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        const QByteArray outside = "sequenceDiagram\n    Other->>Program: wrote this\n";
        QTest::qWait(1100); // a later modification time than the one read
        QVERIFY(Assistant::writeFile(a, outside));
        QVERIFY(f.acceptAll());
        QTRY_COMPARE(asked, 1);
        QTRY_VERIFY(f.pages.delegate->lookupFileModification(a)->applied);
        QCOMPARE(Assistant::readFile(a), outside);
        QVERIFY(f.pages.delegate->modifiedFiles().contains(a));
        QCOMPARE(f.pages.delegate->latestEditorText(a), std::optional<QString>(kProposed));
        QCOMPARE(f.editorText(), kProposed);
        QVERIFY(!f.diffShown());

        QVERIFY(f.acceptAll());
        QTest::qWait(300);
        QCOMPARE(asked, 1);
        QCOMPARE(Assistant::readFile(a), outside);
        OverwritePrompt::setPresenter({});
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    // Accept or Reject of a file not shown keeps its text in the recovery copy through the one
    // road that tells a copy that could not be written: the window says so, and a quit learns
    // that the text is in no copy.
    void aRecoveryCopyOfAcceptOrRejectThatFailsIsSaid_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Accept All") << true;
        QTest::newRow("Reject All") << false;
    }
    void aRecoveryCopyOfAcceptOrRejectThatFailsIsSaid()
    {
        QFETCH(bool, accept);
        AppDelegate *delegate = f.pages.delegate;
        QStringList failures;
        const QMetaObject::Connection told = connect(delegate, &AppDelegate::noticeRequested, this,
                                                     [&failures](const QString &message, bool error) {
                                                         if (error)
                                                             failures << message;
                                                     });
        const auto disconnectAtEnd = qScopeGuard([told]() { QObject::disconnect(told); });
        QVERIFY(delegate->openDocumentAtPath(a));
        const QString aDisk = QString::fromUtf8(Assistant::readFile(a));
        QVERIFY(PageTest::editorShows(f.pages.editor, aDisk));
        // Rejecting gives back the user's own unsaved typing.
        const QString own = aDisk + QStringLiteral("    Me->>You: typed before the proposal\n");
        PageTest::typeAtEnd(f.pages.editor, QStringLiteral("    Me->>You: typed before the proposal\n"));
        QTRY_COMPARE(delegate->latestEditorText(a), std::optional<QString>(own));
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed)).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(delegate->lookupFileModification(a));
        QVERIFY(delegate->openDocumentAtPath(b));
        QVERIFY(PageTest::editorShows(f.pages.editor, QString::fromUtf8(Assistant::readFile(b))));
        QVERIFY(delegate->writeRecoveryCopyOnQuit().isEmpty());

        {
            ReadOnlyFolder documents(dir.path());
            ReadOnlyFolder copies(*RecoveryFileManager::recoveryDirectory());
            if (!documents.active() || !copies.active())
                QSKIP("no folder can be made read-only here (needs root)");
            if (accept)
                QVERIFY(f.acceptAll());
            else
                PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.rejectAllChanges()"));
            QTRY_VERIFY(delegate->pendingProposalPaths().isEmpty() || delegate->lookupFileModification(a)->applied);
            QTRY_VERIFY(!failures.filter(QStringLiteral("recovery copy of “a.msd”")).isEmpty());
            const QMap<QString, QString> unkept = delegate->writeRecoveryCopyOnQuit();
            QVERIFY2(unkept.contains(a), qPrintable(QStringList(unkept.keys()).join(QLatin1Char(','))));
        }
        QCOMPARE(delegate->latestEditorText(a), std::optional<QString>(accept ? kProposed : own));
        QVERIFY(delegate->modifiedFiles().contains(a));
        // Once the copy can be written again, nothing is left unkept.
        QVERIFY(delegate->writeRecoveryCopyOnQuit().isEmpty());
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    // Accept All of a file deleted during its review asks before it makes the file again, as for
    // a file changed on disk; Cancel keeps the accepted text unsaved.
    void acceptingAFileDeletedMeanwhileAsks_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("Cancel") << false;
        QTest::newRow("create it again") << true;
    }
    void acceptingAFileDeletedMeanwhileAsks()
    {
        QFETCH(bool, create);
        AppDelegate *delegate = f.pages.delegate;
        QStringList asked;
        OverwritePrompt::setPresenter([&asked, create](const QString &path, const QString &reason, QWidget *,
                                                       OverwritePrompt::Completion done) {
            asked << QFileInfo(path).fileName() + QStringLiteral(": ") + reason;
            done(create);
        });
        const auto restore = qScopeGuard([]() { OverwritePrompt::setPresenter({}); });
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed)).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(delegate->lookupFileModification(a));
        QVERIFY(delegate->openDocumentAtPath(b));
        QVERIFY(QFile::remove(a));

        QVERIFY(f.acceptAll());
        QTRY_COMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("“a.msd” is no longer on disk")), qPrintable(asked.first()));
        QTRY_VERIFY(delegate->lookupFileModification(a)->applied);
        if (create) {
            QTRY_COMPARE(QString::fromUtf8(Assistant::readFile(a)), kProposed);
            QTRY_VERIFY(!delegate->modifiedFiles().contains(a));
        } else {
            QTest::qWait(200);
            QVERIFY(!QFileInfo::exists(a));
            QVERIFY(delegate->modifiedFiles().contains(a));
            QCOMPARE(delegate->latestEditorText(a), std::optional<QString>(kProposed));
            QVERIFY(delegate->isGoneWithUnsavedText(a));
        }
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    void refusedChanges()
    {
        f.pages.delegate->setCurrentFilePath(b);
        // Not a file the app knows.
        QCOMPARE(f.ask(QStringLiteral("setFileContent"), js(outside) + QStringLiteral(", 'x'")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("File not found: ") + outside);
        // A text that cannot be read as before text refuses the change instead of recording ''.
        QVERIFY(Assistant::writeFile(a, QByteArray("\xff\xfe not text", 11)));
        const QVariantMap unreadable = f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", 'x'"));
        QVERIFY(unreadable.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("Failed to read file: ")));
        QVERIFY(!f.pages.delegate->lookupFileModification(a));
        QCOMPARE(f.pages.delegate->currentFilePath(), std::optional<QString>(b));
        QCOMPARE(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", undefined")).value(QStringLiteral("success")).toBool(), false);
        f.pages.delegate->setCurrentFilePath(std::nullopt);
        QCOMPARE(f.ask(QStringLiteral("saveFileChanges")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No file currently selected"));
    }

    void undoRestoresTheEditor()
    {
        const QByteArray before = Assistant::readFile(a);
        QVERIFY(f.ask(QStringLiteral("setFileContent"), js(a) + QStringLiteral(", ") + js(kProposed))
                    .value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(f.diffShown());
        QVERIFY(f.ask(QStringLiteral("undoAllChanges")).value(QStringLiteral("success")).toBool());
        QTRY_VERIFY(!f.diffShown());
        QTRY_COMPARE(f.editorText().toUtf8(), before);
        QCOMPARE(Assistant::readFile(a), before);
        QTRY_VERIFY(!f.pages.delegate->lookupFileModification(a));
    }

    void createNewFile_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expectedName"); // empty: refused; "*": generated
        QTest::newRow("no name") << "" << "*";
        // Only a diagram document, named plainly, and none the application lists already.
        QTest::newRow("name without an ending") << "'notes'" << "";
        QTest::newRow("script") << "'run.sh'" << "";
        QTest::newRow("device name") << "'CON'" << "";
        QTest::newRow("one space") << "' '" << "";
        QTest::newRow("blank before the ending") << "'  .msd'" << "";
        QTest::newRow("leading blank") << "' flow.msd'" << "";
        QTest::newRow("blank before the dot") << "'flow .msd'" << "";
        QTest::newRow("a listed file that is gone") << "'listed-gone.msd'" << "";
        QTest::newRow("the notations' endings") << "'flow.puml'" << "flow.puml";
        QTest::newRow("an ending in capitals") << "'Flow.MMD'" << "Flow.MMD";
        QTest::newRow("name with a separator") << "'sub/evil.msd'" << "";
        QTest::newRow("climbing name") << "'../evil.msd'" << "";
        QTest::newRow("backslash") << "'a\\\\b.msd'" << "";
        QTest::newRow("existing file is never replaced") << "'kept.msd'" << "";
        QTest::newRow("newline") << "'a\\nb.msd'" << "";
        QTest::newRow("carriage return") << "'a\\rb.msd'" << "";
        QTest::newRow("tab") << "'a\\tb.msd'" << "";
        QTest::newRow("line separator") << "'a\\u2028b.msd'" << "";
        QTest::newRow("paragraph separator") << "'a\\u2029b.msd'" << "";
        QTest::newRow("escape character") << "'a\\u001bb.msd'" << "";
        QTest::newRow("right-to-left override") << "'invoice_\\u202Efdp.msd'" << "";
        QTest::newRow("right-to-left isolate") << "'a\\u2067b.msd'" << "";
        QTest::newRow("pop directional isolate") << "'a\\u2069b.msd'" << "";
        QTest::newRow("leading dash") << "'-rf.msd'" << "";
        QTest::newRow("leading dot") << "'.hidden.msd'" << "";
        QTest::newRow("256 bytes") << "'" + QString(252, QLatin1Char('a')) + ".msd'" << "";
        QTest::newRow("255 bytes is fine") << "'" + QString(251, QLatin1Char('a')) + ".msd'" << QString(251, QLatin1Char('a')) + ".msd";
        QTest::newRow("256 bytes of UTF-8") << "'" + QString(127, QChar(0x00e9)) + "ab'" << "";
        QTest::newRow("dash and dot inside are fine") << "'my-flow.v2.msd'" << "my-flow.v2.msd";
    }
    void createNewFile()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expectedName);
        const QString kept = QDir(documents).filePath(QStringLiteral("kept.msd"));
        QVERIFY(Assistant::writeFile(kept, "precious"));
        f.pages.delegate->setRecentFiles({QDir(documents).filePath(QStringLiteral("listed-gone.msd"))});
        const QStringList before = QDir(documents).entryList(QDir::Files);
        const QVariantMap reply = f.ask(QStringLiteral("createNewFile"), argument);
        if (expectedName.isEmpty()) {
            QVERIFY(!reply.value(QStringLiteral("success")).toBool());
            QVERIFY(!reply.value(QStringLiteral("error")).toString().isEmpty());
            QCOMPARE(QDir(documents).entryList(QDir::Files), before);
            QCOMPARE(Assistant::readFile(kept), QByteArray("precious"));
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil.msd"))));
            return;
        }
        QVERIFY(reply.value(QStringLiteral("success")).toBool());
        const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
        const QString name = data.value(QStringLiteral("name")).toString();
        if (expectedName == QLatin1String("*"))
            QVERIFY2(QRegularExpression(QStringLiteral("^untitled-[0-9A-F]{8}\\.msd$")).match(name).hasMatch(), qPrintable(name));
        else
            QCOMPARE(name, expectedName);
        const QString path = QDir(documents).filePath(name);
        QCOMPARE(data.value(QStringLiteral("path")).toString(), path);
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(f.pages.delegate->currentFilePath(), std::optional<QString>(path));
        QCOMPARE(f.pages.delegate->virtualFolders().first().children.last().path(), path);
        QFile::remove(path);
    }

    void smallActions()
    {
        const QVariantMap diff = f.ask(QStringLiteral("showDiff"), QStringLiteral("'x'"));
        QVERIFY(diff.value(QStringLiteral("success")).toBool());
        QCOMPARE(diff.value(QStringLiteral("message")).toString(), QStringLiteral("Diff editor shown"));
        QVERIFY(!f.diffShown());

        QVERIFY(f.ask(QStringLiteral("showTextEditor")).value(QStringLiteral("success")).toBool());
        QCOMPARE(posted, QStringList{QStringLiteral("ShowTextEditor")});
        posted.clear();

        QCOMPARE(f.ask(QStringLiteral("selectFileAndShowCodeEditor"), QStringLiteral("undefined")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("filePathOrName is required"));
        QCOMPARE(f.ask(QStringLiteral("selectFileAndShowCodeEditor"), js(outside)).value(QStringLiteral("error")).toString(),
                 QStringLiteral("File not found: ") + outside);
        QVERIFY(posted.isEmpty());
        QVERIFY(f.ask(QStringLiteral("selectFileAndShowCodeEditor"), js(QStringLiteral("b.msd"))).value(QStringLiteral("success")).toBool());
        QCOMPARE(f.pages.delegate->currentFilePath(), std::optional<QString>(b));
        QCOMPARE(posted, (QStringList{QStringLiteral("SelectFile:") + b, QStringLiteral("ShowTextEditor")}));
    }

    void unknownActions_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("action");
        QTest::newRow("saveFileAs") << "window.ask('saveFileAs', 'svg')" << "saveFileAs";
        QTest::newRow("enterPreviewMode") << "window.ask('enterPreviewMode')" << "enterPreviewMode";
        QTest::newRow("hideLeftSidebar") << "window.ask('hideLeftSidebar')" << "hideLeftSidebar";
        QTest::newRow("showCodeEditor") << "window.ask('showCodeEditor')" << "showCodeEditor";
        QTest::newRow("shareFile") << "window.ask('shareFile', 'a.msd')" << "shareFile";
    }
    void unknownActions()
    {
        QFETCH(QString, call);
        QFETCH(QString, action);
        const QVariantMap reply = Assistant::await(f.view, call).toMap();
        QVERIFY(!reply.value(QStringLiteral("success")).toBool());
        QCOMPARE(reply.value(QStringLiteral("error")).toString(), QStringLiteral("Unknown action: ") + action);
    }

    // Ids and texts of any kind reach the page intact; malformed requests get no answer.
    void repliesCarryAnyTextIntact()
    {
        const QString oddId = QStringLiteral("id'); alert(1); ('\\\n");
        const QString oddName = QStringLiteral("it's \\ \"odd\"\n</script>");
        PageTest::evaluate(f.view, QStringLiteral("window.oddId = %1; window.oddName = %2; true").arg(jsonLiteral(oddId), jsonLiteral(oddName)));
        PageTest::evaluate(f.view, QStringLiteral(
            "window.replies = [];"
            " var keep = window.fileUtilityAPI.onResponse;"
            " window.fileUtilityAPI.onResponse = function (id, response) { window.replies.push([id, response]); keep(id, response); };"
            " var post = function (body) { window.webkit.messageHandlers.fileUtilityAPI.postMessage(body); };"
            " post({ action: 'getFileContent', filePathOrName: 'a.msd' });"
            " post({ action: 42, requestId: 'r1' });"
            " post({ action: 'getFileContent', requestId: 7, filePathOrName: 'a.msd' });"
            " post({ action: 'getFileContent', requestId: window.oddId, filePathOrName: window.oddName });"
            " true;"));
        QVERIFY(Assistant::waitUntil(f.view, QStringLiteral("window.replies.length >= 1")));
        QTest::qWait(300);
        const QVariantList replies = PageTest::value(f.view, QStringLiteral("window.replies")).toList();
        QCOMPARE(replies.size(), 1);
        const QVariantList only = replies.first().toList();
        QCOMPARE(only.at(0).toString(), oddId);
        QCOMPARE(only.at(1).toMap().value(QStringLiteral("error")).toString(), QStringLiteral("File not found: ") + oddName);
    }

    // The text of the file the editor shows is read behind every key typed before the request:
    // keys the editor page has not handled yet (it lags), or keys held for it while it is loaded
    // again after its process ended, are in the answer a proposal is made from. (Last: it ends
    // the suite's editor page.)
    void theShownTextHoldsTheKeysTypedBeforeTheRequest_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::newRow("the editor lags") << false;
        QTest::newRow("the editor is loaded again after its end") << true;
    }
    void theShownTextHoldsTheKeysTypedBeforeTheRequest()
    {
        QFETCH(bool, ended);
        WebView *editor = f.pages.editor;
        EditorKeyLedger *keys = f.pages.delegate->editorKeyLedger();
        f.pages.delegate->setRecentFiles({a});
        QVERIFY(f.pages.delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(editor, QString::fromUtf8(Assistant::readFile(a)), 60000));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor->window()));
        editor->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == editor
                                                    || editor->isAncestorOf(QApplication::focusWidget())));
        QTRY_VERIFY_WITH_TIMEOUT(!keys->holdsInput(), 60000);
        const auto processOf = [](WebView *view) { return pid_t(view->page()->renderProcessPid()); };
        QVERIFY(processOf(editor) != processOf(f.view));
        if (ended) {
            const pid_t gone = processOf(editor);
            QVERIFY(gone > 0 && ::kill(gone, SIGKILL) == 0);
            QTRY_VERIFY_WITH_TIMEOUT(processOf(editor) > 0 && processOf(editor) != gone && editor->focusProxy()
                                         && !editor->isPageLoaded(),
                                     60000);
        }
        {
            HeldPage held(editor);
            QVERIFY(held.holding());
            QTest::keyClicks(editor->focusProxy(), QStringLiteral(" KEYS"));
            PageTest::evaluate(f.view, QStringLiteral("window.asked = window.ask('getCurrentFile'); true"));
            // The request has reached the application and waits behind the keys (a page loaded
            // again holds the input anyway).
            if (!ended)
                QTRY_VERIFY(keys->holdsInput());
            held.releaseOnceWaited(keys);
        }
        const QVariantMap answer = Assistant::await(f.view, QStringLiteral("window.asked"), 120000).toMap();
        QVERIFY(answer.value(QStringLiteral("success")).toBool());
        const QString read = answer.value(QStringLiteral("data")).toString();
        QVERIFY2(read.contains(QLatin1String(" KEYS")), qPrintable(read));
        QTRY_COMPARE_WITH_TIMEOUT(f.editorText(), read, 60000);
        QCOMPARE(answer.value(QStringLiteral("filePath")).toString(), a);
        keys->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestRemoteFileUtility)
#include "tst_remotefileutility.moc"
