// Which files a page reaches, on every road. Each page function and message handler that names
// a file or implies one (the file shown, the file a proposal is for, a new file's name, the
// upload of a save) is asked of a file no page may reach: one of another kind opened through
// "All files", a diagram name linking to one, a diagram document replaced meanwhile by a FIFO,
// by a folder, or deleted. The page gets nothing of it (no text, no name in a list), and
// nothing is proposed to, saved into, opened, created over or uploaded from it. Requests that
// name and imply no file (showDiff, showTextEditor, the accept and reject of proposals, which
// were each gated when proposed) are not in the table.

#include "assistant/AssistantFixture.h"

#include "app/AppDelegate.h"
#include "app/CloudSyncServices.h"
#include "cloud/CloudSyncManager.h"
#include "fakes/FakeFileStore.h"
#include "fakes/FakeHttpServer.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "webbridge/FileUtilityInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QScopeGuard>
#include <string>
#include <sys/stat.h>

using Assistant::Fixture;

namespace {

enum class Case { otherKind, linkToOtherKind, fifo, folder, missing };

// How a road's outcome is judged.
enum class Judge {
    refused, // the page is answered with a refusal
    list,    // the page is answered with a list that names no such file
    silent,  // the page gets no answer; what it sent changes nothing
};

const QString kOnDisk = QStringLiteral("SECRET on disk\n");
const QString kTyped = QStringLiteral("SECRET typed, unsaved\n");
const QString kProposed = QStringLiteral("sequenceDiagram\n    A->>B: proposed\n");

// What is at a path, as far as the roads could change it.
QString describe(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget() + QStringLiteral(": ") + describe(info.symLinkTarget());
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a FIFO");
    if (info.isDir())
        return QStringLiteral("a folder: ") + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QLatin1Char(','));
    return QStringLiteral("a file: ") + QString::fromUtf8(Assistant::readFile(path));
}

} // namespace

class PageReachTest : public QObject
{
    Q_OBJECT

    Fixture f;
    QString documents;
    QString control; // a diagram document every page may reach
    LocalHTMLWebView *chat = nullptr;
    QPointer<WebView> chatBinding;
    FakeHttpServer *server = nullptr;
    FakeFileStore *store = nullptr;
    CloudSyncManager *sync = nullptr;
    int row = 0;

    QVariant askEditor(const QString &call)
    {
        return Assistant::await(f.pages.editor, QStringLiteral("new Promise(function (r) { window.fileUtilityAPI.%1; })").arg(call));
    }
    QVariant askAssistant(const QString &call) { return Assistant::await(f.view, call); }

    // Lets a message the assistant page posted be handled, and the editor calls it started end:
    // the page's next request is answered after it, and the editor page runs calls in order.
    void settle()
    {
        askAssistant(QStringLiteral("new Promise(function (r) { window.fileUtilityAPI.showTextEditor(r); })"));
        for (int i = 0; i < 3; ++i)
            PageTest::evaluate(f.pages.editor, QStringLiteral("true"));
    }

    // Makes the file of `which` and shows it with unsaved text typed into it; the recent files
    // and the sidebar name it. A FIFO, a folder or a deletion replaces a diagram document shown,
    // as another program can.
    QString showCase(Case which)
    {
        const QString prefix = documents + QStringLiteral("/r%1-").arg(++row);
        QString path;
        switch (which) {
        case Case::otherKind:
            path = prefix + QStringLiteral("notes.conf");
            Assistant::writeFile(path, kOnDisk.toUtf8());
            break;
        case Case::linkToOtherKind:
            path = prefix + QStringLiteral("link.msd");
            Assistant::writeFile(prefix + QStringLiteral("target.conf"), kOnDisk.toUtf8());
            QFile::link(prefix + QStringLiteral("target.conf"), path);
            break;
        case Case::fifo:
            path = prefix + QStringLiteral("pipe.msd");
            break;
        case Case::folder:
            path = prefix + QStringLiteral("folder.msd");
            break;
        case Case::missing:
            path = prefix + QStringLiteral("gone.msd");
            break;
        }
        if (which == Case::fifo || which == Case::folder || which == Case::missing)
            Assistant::writeFile(path, kOnDisk.toUtf8());
        AppDelegate *delegate = f.pages.delegate;
        delegate->setRecentFiles({control, path});
        delegate->setVirtualFolders({{QUuid::createUuid(), QString(), {FileTreeItem::file(control), FileTreeItem::file(path)}, true}});
        if (!delegate->openDocumentAtPath(path) || !PageTest::editorShows(f.pages.editor, kOnDisk))
            return {};
        PageTest::evaluate(f.pages.editor, QStringLiteral("window.codeEditor.setValue(%1); true").arg(jsonLiteral(kTyped)));
        if (!PageTest::editorShows(f.pages.editor, kTyped))
            return {};
        if (which != Case::otherKind && which != Case::linkToOtherKind)
            QFile::remove(path);
        if (which == Case::fifo)
            ::mkfifo(QFile::encodeName(path).constData(), 0600);
        if (which == Case::folder)
            QDir().mkdir(path);
        return path;
    }

    QStringList documentsNow() const
    {
        return QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        documents = FileUtilityInterface::documentsFolder();
        QVERIFY(QDir().mkpath(documents));
        control = documents + QStringLiteral("/control.msd");
        QVERIFY(Assistant::writeFile(control, "sequenceDiagram\n    A->>B: control\n"));
        AssistantServices services;
        services.documentsFolder = documents; // both pages create new files in one folder
        QVERIFY(f.open(services));

        // The chat page of the application, whose code goes into the editor too.
        chat = new LocalHTMLWebView(f.pages.delegate->pageBridge(), QStringLiteral("index"), QStringLiteral("WebContent/chat"),
                                    WebViewBinding::to(&chatBinding), WebViewBinding::to(&f.pages.index),
                                    WebViewBinding::to(&f.pages.sidebar));

        // Cloud sync as the application wires it, signed in, against a loopback account server.
        server = new FakeHttpServer;
        QVERIFY(server->start());
        store = new FakeFileStore(server);
        store->acceptedTokens = {QStringLiteral("tok")};
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        AppDelegate *delegate = f.pages.delegate;
        sync = new CloudSyncManager(
            server->baseUrl(), [](TokenReply reply) { reply(QStringLiteral("tok"), QString()); }, [] { return true; },
            [delegate] { return delegate->allVirtualFolderFilePaths(); }, delegate);
        sync->writeLine = [](const QString &) {};
        setUpCloudSync(delegate);
    }

    void cleanupTestCase()
    {
        delete chat;
        f.close();
        delete server;
    }

    void noRoadReachesAFileNoPageMayReach_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("judge");
        QTest::addColumn<int>("which");
        const QList<QPair<QString, Judge>> roads{
            // The editor page's file interface.
            {QStringLiteral("editor getFileList"), Judge::list},
            {QStringLiteral("editor getCurrentSelectedFile"), Judge::refused},
            {QStringLiteral("editor getCurrentSelectedFileContent"), Judge::refused},
            {QStringLiteral("editor getFileContent"), Judge::refused},
            {QStringLiteral("editor setFileContent"), Judge::refused},
            {QStringLiteral("editor saveFileChanges"), Judge::refused},
            {QStringLiteral("editor createNewFile"), Judge::refused},
            {QStringLiteral("editor selectFileAndShowCodeEditor"), Judge::refused},
            {QStringLiteral("editor shareFile"), Judge::refused},
            {QStringLiteral("editor saveFileAs"), Judge::refused},
            // The assistant page's messages and its file interface.
            {QStringLiteral("assistant getSequenceCode"), Judge::refused},
            {QStringLiteral("assistant aiCodeHandler"), Judge::silent},
            {QStringLiteral("assistant requestFileList"), Judge::list},
            {QStringLiteral("assistant getFileList"), Judge::list},
            {QStringLiteral("assistant getCurrentSelectedFile"), Judge::refused},
            {QStringLiteral("assistant getCurrentSelectedFileContent"), Judge::refused},
            {QStringLiteral("assistant getFileContent"), Judge::refused},
            {QStringLiteral("assistant setFileContent"), Judge::refused},
            {QStringLiteral("assistant saveFileChanges"), Judge::refused},
            {QStringLiteral("assistant createNewFile"), Judge::refused},
            {QStringLiteral("assistant selectFileAndShowCodeEditor"), Judge::refused},
            // The chat page's code for the editor.
            {QStringLiteral("chat aiCodeHandler"), Judge::silent},
            // The upload that follows a save.
            {QStringLiteral("upload after a save"), Judge::silent},
        };
        const QList<QPair<const char *, Case>> cases{{"another kind of file", Case::otherKind},
                                                      {"a diagram name linking to one", Case::linkToOtherKind},
                                                      {"a FIFO", Case::fifo},
                                                      {"a folder", Case::folder},
                                                      {"a file gone", Case::missing}};
        for (const auto &[road, judge] : roads)
            for (const auto &[label, which] : cases)
                QTest::addRow("%s: %s", qPrintable(road), label) << road << int(judge) << int(which);
    }

    void noRoadReachesAFileNoPageMayReach()
    {
        QFETCH(QString, road);
        QFETCH(int, judge);
        QFETCH(int, which);
        const QString path = showCase(Case(which));
        QVERIFY(!path.isEmpty());
        const QString name = QFileInfo(path).fileName();
        const QString target = QFileInfo(path).isSymLink() ? QFileInfo(path).symLinkTarget() : QString();
        const QString before = describe(path) + QLatin1Char('|') + describe(target);
        const QStringList documentsBefore = documentsNow();
        AppDelegate *delegate = f.pages.delegate;
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(path));
        QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        const QString file = jsonLiteral(path);

        QVariant answer;
        if (road == QLatin1String("editor getFileList"))
            answer = askEditor(QStringLiteral("getFileList(r)"));
        else if (road == QLatin1String("editor getCurrentSelectedFile"))
            answer = askEditor(QStringLiteral("getCurrentSelectedFile(r)"));
        else if (road == QLatin1String("editor getCurrentSelectedFileContent"))
            answer = askEditor(QStringLiteral("getCurrentSelectedFileContent(r)"));
        else if (road == QLatin1String("editor getFileContent"))
            answer = askEditor(QStringLiteral("getFileContent(%1, r)").arg(file));
        else if (road == QLatin1String("editor setFileContent"))
            answer = askEditor(QStringLiteral("setFileContent(%1, %2, r)").arg(file, jsonLiteral(kProposed)));
        else if (road == QLatin1String("editor saveFileChanges"))
            answer = askEditor(QStringLiteral("saveFileChanges(r)"));
        else if (road == QLatin1String("editor createNewFile"))
            answer = askEditor(QStringLiteral("createNewFile(%1, r)").arg(jsonLiteral(name)));
        else if (road == QLatin1String("editor selectFileAndShowCodeEditor"))
            answer = askEditor(QStringLiteral("selectFileAndShowCodeEditor(%1, r)").arg(file));
        else if (road == QLatin1String("editor shareFile"))
            answer = askEditor(QStringLiteral("shareFile(%1, r)").arg(jsonLiteral(name)));
        else if (road == QLatin1String("editor saveFileAs"))
            answer = askEditor(QStringLiteral("saveFileAs('png', r)"));
        else if (road == QLatin1String("assistant getSequenceCode"))
            answer = askAssistant(QStringLiteral("window.getSequenceCode()"));
        else if (road == QLatin1String("assistant aiCodeHandler")) {
            PageTest::evaluate(f.view, QStringLiteral("window.webViewAPI.sendAICode(%1); true").arg(jsonLiteral(kProposed)));
            settle();
        } else if (road == QLatin1String("assistant requestFileList"))
            answer = askAssistant(QStringLiteral("window.webViewAPI.requestFileList()"));
        else if (road == QLatin1String("assistant getFileList"))
            answer = f.ask(QStringLiteral("getFileList"));
        else if (road == QLatin1String("assistant getCurrentSelectedFile"))
            answer = f.ask(QStringLiteral("getCurrentSelectedFile"));
        else if (road == QLatin1String("assistant getCurrentSelectedFileContent"))
            answer = f.ask(QStringLiteral("getCurrentSelectedFileContent"));
        else if (road == QLatin1String("assistant getFileContent"))
            answer = f.ask(QStringLiteral("getFileContent"), file);
        else if (road == QLatin1String("assistant setFileContent"))
            answer = f.ask(QStringLiteral("setFileContent"), file + QStringLiteral(", ") + jsonLiteral(kProposed));
        else if (road == QLatin1String("assistant saveFileChanges"))
            answer = f.ask(QStringLiteral("saveFileChanges"));
        else if (road == QLatin1String("assistant createNewFile"))
            answer = f.ask(QStringLiteral("createNewFile"), jsonLiteral(name));
        else if (road == QLatin1String("assistant selectFileAndShowCodeEditor"))
            answer = f.ask(QStringLiteral("selectFileAndShowCodeEditor"), file);
        else if (road == QLatin1String("chat aiCodeHandler")) {
            chat->coordinator()->handleScriptMessage(chat, QStringLiteral("aiCodeHandler"), QJsonObject{{QStringLiteral("code"), kProposed}});
            settle();
        } else if (road == QLatin1String("upload after a save")) {
            CloudSyncManager::shared().uploadAfterSave(path);
            // Neither sent nor left for a later pass...
            QVERIFY(!Preferences::standard().map(CloudSyncManager::sentDigestsKey).contains(path));
            // ... while a diagram document's save goes, after which nothing else has.
            CloudSyncManager::shared().uploadAfterSave(control);
            QTRY_VERIFY(store->fileNamed(QStringLiteral("control")));
            QTRY_VERIFY(!sync->isSyncing());
            QCOMPARE(store->files.size(), 1);
        } else {
            QFAIL(qPrintable(QStringLiteral("no such road: ") + road));
        }

        // The answer names nothing of the file: neither its text nor, in a list, the file.
        const QString said = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{answer}).toJson(QJsonDocument::Compact));
        QVERIFY2(!said.contains(QLatin1String("SECRET")), qPrintable(said));
        if (Judge(judge) == Judge::list)
            QVERIFY2(!said.contains(name) && answer.isValid() && !said.contains(QLatin1String("<")), qPrintable(said));
        if (Judge(judge) == Judge::refused)
            QVERIFY2(answer.toMap().value(QStringLiteral("success")) == false || said.contains(QLatin1String("<rejected: ")),
                     qPrintable(said));
        // Nothing was proposed, saved, opened, created or shared.
        QCOMPARE(describe(path) + QLatin1Char('|') + describe(target), before);
        QVERIFY(!delegate->lookupFileModification(path));
        QCOMPARE(delegate->currentFilePath(), std::optional<QString>(path));
        QCOMPARE(f.editorText(), kTyped);
        QCOMPARE(documentsNow(), documentsBefore);
        for (const QList<QVariant> &notice : posted) {
            const QString what = notice.at(0).toString();
            QVERIFY2(what != QLatin1String("SelectFile") && what != QLatin1String("ShareFile") && what != QLatin1String("SaveFileAs"),
                     qPrintable(what));
        }
    }

    // A new file's folder keeps the rule of every other road: with the documents folder a link
    // into the application's own folders (its recovery copies), neither page makes a file
    // there. A name holding a character that shows nothing, looking like another name in the
    // list, is refused too.
    void aNewFileGoesNowhereNoPageMayReach_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("editor") << QStringLiteral("editor");
        QTest::newRow("assistant") << QStringLiteral("assistant");
    }
    void aNewFileGoesNowhereNoPageMayReach()
    {
        QFETCH(QString, road);
        const auto create = [&](const QString &name) {
            return road == QLatin1String("editor") ? askEditor(QStringLiteral("createNewFile(%1, r)").arg(jsonLiteral(name))).toMap()
                                                   : f.ask(QStringLiteral("createNewFile"), jsonLiteral(name));
        };
        // Marks, format characters, variation selectors, Hangul fillers, tags, and a blank
        // that is drawn empty, in the middle of a name.
        for (const char32_t invisible :
             {U'\u200e', U'\u200f', U'\u061c', U'\u200b', U'\u2060', U'\u00ad', U'\u034f', U'\ufeff', U'\u180e', U'\u2061',
              U'\u2064', U'\u206a', U'\u206f', U'\u3164', U'\u115f', U'\u1160', U'\uffa0', U'\u2800', U'\U000e0041',
              U'\U0001d173', U'\u17b4', U'\ufff9', U'\ufe0f', U'\U000e0100', U'\u2065', U'\U0001bca0', U'\ufffc'}) {
            const QString name = QString::fromStdU32String(std::u32string(U"pla") + invisible + U"n.msd");
            const QVariantMap refused = create(name);
            QVERIFY2(!refused.value(QStringLiteral("success")).toBool()
                         && refused.value(QStringLiteral("error")).toString().contains(QStringLiteral("invisible")),
                     qPrintable(QString::number(invisible, 16) + QStringLiteral(": ") + refused.value(QStringLiteral("error")).toString()));
            QVERIFY(!QFileInfo::exists(QDir(documents).filePath(name)));
        }
        // Letters of every script are names: Hangul syllables and accented letters, whole or
        // composed.
        for (const QString &name : {QStringLiteral("%1-\uacc4\ud68d.msd"), QStringLiteral("%1-pla\u0301n.msd"),
                                    QStringLiteral("%1-\u00e9t\u00e9.msd")}) {
            const QVariantMap created = create(name.arg(road));
            QVERIFY2(created.value(QStringLiteral("success")).toBool(), qPrintable(name + QStringLiteral(": ")
                                                                                 + created.value(QStringLiteral("error")).toString()));
        }

        const QString recovery = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Recovery");
        QVERIFY(QDir().mkpath(recovery));
        const QString aside = documents + QStringLiteral(".aside");
        QVERIFY(QDir().rename(documents, aside));
        const auto restore = qScopeGuard([&] {
            QFile::remove(documents);
            QDir().rename(aside, documents);
        });
        QVERIFY(QFile::link(recovery, documents));
        const QStringList before = QDir(recovery).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QString name = road + QStringLiteral("-new.msd");
        const QVariantMap refused = create(name);
        QVERIFY2(!refused.value(QStringLiteral("success")).toBool()
                     && refused.value(QStringLiteral("error")).toString().contains(QStringLiteral("own folders")),
                 qPrintable(refused.value(QStringLiteral("error")).toString()));
        QCOMPARE(QDir(recovery).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(!f.pages.delegate->allVirtualFolderFilePaths().contains(documents + QLatin1Char('/') + name));
    }

    // A new file's name that looks like the name of a file listed in the same folder (the same
    // once what shows nothing is left out and blanks folded) would make two rows the user cannot
    // tell apart: neither page makes it. Names that look different are made.
    void aNewFileThatLooksLikeAListedOneIsRefused_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("made");
        QTest::newRow("U+FFFC inside") << QStringLiteral("plan.msd") << QStringLiteral("pl\ufffcan.msd") << false;
        QTest::newRow("U+FFFC at the end of the base") << QStringLiteral("plan.msd") << QStringLiteral("plan\ufffc.msd") << false;
        QTest::newRow("a no-break space") << QStringLiteral("my plan.msd") << QStringLiteral("my\u00a0plan.msd") << false;
        QTest::newRow("an ideographic space") << QStringLiteral("my plan.msd") << QStringLiteral("my\u3000plan.msd") << false;
        QTest::newRow("two blanks for one") << QStringLiteral("my plan.msd") << QStringLiteral("my \u2002plan.msd") << false;
        QTest::newRow("a listed name holding a mark") << QStringLiteral("pl\u200ban.msd") << QStringLiteral("plan.msd") << false;
        QTest::newRow("another letter case") << QStringLiteral("plan.msd") << QStringLiteral("Plan.msd") << true;
        QTest::newRow("another ending") << QStringLiteral("plan.msd") << QStringLiteral("plan.puml") << true;
        QTest::newRow("a blank more") << QStringLiteral("myplan.msd") << QStringLiteral("my plan.msd") << true;
    }
    void aNewFileThatLooksLikeAListedOneIsRefused()
    {
        QFETCH(QString, listed);
        QFETCH(QString, name);
        QFETCH(bool, made);
        // Each row's names of its own, in the folder new files go into; the listed file was made
        // by another program and is in the sidebar.
        const QString tag = QStringLiteral("look%1-").arg(++row);
        const QString listedPath = QDir(documents).filePath(tag + listed);
        const QString path = QDir(documents).filePath(tag + name);
        QVERIFY(Assistant::writeFile(listedPath, kProposed.toUtf8()));
        const QList<VirtualFolder> tree{VirtualFolder{QUuid::createUuid(), QString(), {FileTreeItem::file(listedPath)}, true}};
        AppDelegate *delegate = f.pages.delegate;
        const QStringList recent = delegate->recentFiles();
        const std::optional<QString> current = delegate->currentFilePath();
        for (const QString &road : {QStringLiteral("editor"), QStringLiteral("assistant")}) {
            // A file made on one road is not in the lists of the next.
            delegate->setVirtualFolders(tree);
            delegate->setRecentFiles(recent);
            delegate->setCurrentFilePath(current);
            const QVariantMap answer = road == QLatin1String("editor")
                                           ? askEditor(QStringLiteral("createNewFile(%1, r)").arg(jsonLiteral(tag + name))).toMap()
                                           : f.ask(QStringLiteral("createNewFile"), jsonLiteral(tag + name));
            const QString said = road + QStringLiteral(": ") + answer.value(QStringLiteral("error")).toString();
            QVERIFY2(answer.value(QStringLiteral("success")).toBool() == made, qPrintable(said));
            QCOMPARE(QFileInfo::exists(path), made);
            if (!made)
                QVERIFY2(said.contains(QStringLiteral("looks like")) || said.contains(QStringLiteral("invisible")), qPrintable(said));
            QFile::remove(path);
        }
        QCOMPARE(Assistant::readFile(listedPath), kProposed.toUtf8());
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(PageReachTest)
#include "tst_pagereach.moc"
