// Renaming a file, clearing the recent files and importing a folder of diagram files, on real
// files in a temporary folder.

#include "ReadOnlyFolder.h"
#include "SharedAnswer.h"
#include "app/AppDelegate.h"
#include "app/FileListServices.h"
#include "app/FileMenuActionsManager.h"
#include "app/FileRequestServices.h"
#include "app/WindowServices.h"
#include "cloud/CloudSyncManager.h"
#include "fakes/FakeFileStore.h"
#include "documents/ChosenFiles.h"
#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/OpenPanelHelper.h"
#include "documents/OverwritePrompt.h"
#include "documents/FilePathResolver.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecentFilesManager.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "documents/UntitledTextPrompt.h"
#include "platform/FileIdentity.h"
#include "webbridge/PageFileRequests.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

namespace {

void write(const QString &path, const QByteArray &bytes = "sequenceDiagram\n    A->>B: hi")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const VirtualFolder *topFolder(const QList<VirtualFolder> &folders, const QString &name)
{
    for (const VirtualFolder &f : folders)
        if (f.name == name)
            return &f;
    return nullptr;
}

// "sub/inner/file.msd" lines for every file under `folder`.
QStringList describe(const QList<FileTreeItem> &items, const QString &prefix = {})
{
    QStringList lines;
    for (const FileTreeItem &item : items) {
        if (item.isFile())
            lines << prefix + QFileInfo(item.path()).fileName();
        else
            lines << describe(item.folderRef().children, prefix + item.folderRef().name + QLatin1Char('/'));
    }
    return lines;
}

// The same for the whole tree: the root folder's files without a prefix.
QStringList describe(const QList<VirtualFolder> &folders)
{
    QStringList lines;
    for (const VirtualFolder &folder : folders)
        lines << describe(folder.children, folder.name.isEmpty() ? QString() : folder.name + QLatin1Char('/'));
    return lines;
}

} // namespace

class FileActionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    AppDelegate *m_delegate = nullptr;
    QStringList m_failures;
    QStringList m_notices;
    QStringList m_withdrawn;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A new start: the process-wide stores are read afresh from what the last run left on disk.
    void restart()
    {
        delete m_delegate;
        RecoveryFileManager::resetLoadedState();
        // The reviews the last run stored stay as it left them: forgetting this run's history
        // is no change of the user's.
        const QString store = *RecoveryFileManager::recoveryDirectory() + QLatin1Char('/') + PendingProposalStore::storeFileName;
        const std::optional<QByteArray> reviews = QFileInfo::exists(store) ? std::optional(read(store)) : std::nullopt;
        FileModificationTracker reset;
        reset.setModifiedFiles({});
        reset.setFileContentStorage({});
        reset.setFileModificationHistory({});
        if (reviews)
            write(store, *reviews);
        else
            QFile::remove(store);
        init();
    }

private slots:
    void init()
    {
        m_delegate = new AppDelegate;
        m_failures.clear();
        m_notices.clear();
        m_withdrawn.clear();
        connect(m_delegate, &AppDelegate::noticeRequested, this, [this](const QString &message, bool error) {
            (error ? m_failures : m_notices) << message;
        });
        connect(m_delegate, &AppDelegate::noticeWithdrawn, this, [this](const QString &message) { m_withdrawn << message; });
    }

    void cleanup()
    {
        delete m_delegate;
        m_delegate = nullptr;
    }

    // Every save of a synced file goes to the server the same way, whichever road wrote it: an
    // accepted change, and the save the editor page and the assistant ask for (each a write
    // of the file's text), as Save does.
    void everySaveOfASyncedFileIsUploaded_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("accepted change") << QStringLiteral("accept");
        QTest::newRow("page's save") << QStringLiteral("write");
        QTest::newRow("new document over it") << QStringLiteral("new");
    }
    void everySaveOfASyncedFileIsUploaded()
    {
        QFETCH(QString, road);
        FakeHttpServer server;
        QVERIFY(server.start());
        FakeFileStore store(&server);
        store.acceptedTokens = {QStringLiteral("tok")};
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        auto *sync = new CloudSyncManager(
            server.baseUrl(), [](TokenReply reply) { reply(QStringLiteral("tok"), QString()); }, [] { return true; },
            {}, m_delegate);
        sync->writeLine = [](const QString &) {};
        sync->knowsFile = [](const QString &) { return true; };
        CloudSyncManager::setShared(sync);
        const auto unshare = qScopeGuard([] { CloudSyncManager::setShared(nullptr); });
        const QString a = path(QStringLiteral("synced/") + road + QStringLiteral(".msd"));
        write(a, "sequenceDiagram\n    A->>B: on disk");
        QVERIFY(m_delegate->openDocumentAtPath(a));
        const QString saved = QStringLiteral("sequenceDiagram\n    A->>B: saved");
        SharedAnswer<bool> done;
        if (road == QLatin1String("accept")) {
            m_delegate->recordProposal(a, QStringLiteral("sequenceDiagram\n    A->>B: on disk"), saved);
            QTRY_COMPARE(m_delegate->pendingProposalPaths(), QStringList{a});
            QVERIFY(m_delegate->acceptProposal(a, saved, done.receiver()));
        } else if (road == QLatin1String("new")) {
            SavePanelHelper::setPresenter([a](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                              SavePanelHelper::Completion answer) { answer(a); }); // "Replace"
            const auto unpresent = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
            m_delegate->newFromTemplate(saved, QStringLiteral("new.msd"));
            done.receiver()(true);
        } else {
            m_delegate->fileOperationsManager()->writeContentToFile(saved, a, done.receiver());
        }
        QVERIFY(done.wait("the save"));
        QVERIFY(*done);
        QCOMPARE(read(a), saved.toUtf8());
        QTRY_VERIFY(store.fileNamed(road));
        QCOMPARE(store.fileNamed(road)->content, saved);
    }

    void renameRefusesAnExistingName()
    {
        write(path(QStringLiteral("a.msd")), "A");
        write(path(QStringLiteral("b.msd")), "B");
        m_delegate->setRecentFiles({path(QStringLiteral("a.msd"))});
        QCOMPARE(m_delegate->renameFile(path(QStringLiteral("a.msd")), QStringLiteral("b")), std::nullopt);
        QCOMPARE(m_failures.size(), 1);
        QVERIFY(m_failures.first().contains(QLatin1String("'b.msd' already exists")));
        QCOMPARE(read(path(QStringLiteral("a.msd"))), QByteArray("A"));
        QCOMPARE(read(path(QStringLiteral("b.msd"))), QByteArray("B"));
        QCOMPARE(m_delegate->recentFiles(), QStringList{path(QStringLiteral("a.msd"))});
        QCOMPARE(m_delegate->renameFile(path(QStringLiteral("a.msd")), QStringLiteral("../elsewhere")), std::nullopt);
        QVERIFY(QFileInfo::exists(path(QStringLiteral("a.msd"))));
        // A name that looks like another one, a character in it showing nothing, is no name.
        for (const QString &lookalike : {QStringLiteral("b\u2062"), QStringLiteral("\u3164b"), QStringLiteral("b\U000e0041")}) {
            QCOMPARE(m_delegate->renameFile(path(QStringLiteral("a.msd")), lookalike), std::nullopt);
            QVERIFY(m_failures.last().contains(QLatin1String("is not a file name")));
        }
        QCOMPARE(read(path(QStringLiteral("a.msd"))), QByteArray("A"));
    }

    void renameCarriesEverythingKeptForTheFile()
    {
        const QString oldPath = path(QStringLiteral("flow.msd"));
        const QString newPath = path(QStringLiteral("login flow.msd"));
        write(oldPath, "on disk");
        FilePathResolver::shared().saveBookmark(oldPath, oldPath);
        m_delegate->setRecentFiles({path(QStringLiteral("other.msd")), oldPath});
        VirtualFolder folder{QUuid::createUuid(), QStringLiteral("Work"), {FileTreeItem::file(oldPath)}, true};
        m_delegate->virtualFolderManager()->virtualFolders = {folder};
        m_delegate->setVirtualFolders({folder});
        m_delegate->setCurrentFilePath(oldPath);
        FileModificationTracker *tracker = m_delegate->fileModificationTracker();
        tracker->storeOriginalContent(QStringLiteral("on disk"), oldPath);
        tracker->storeUpdatedContent(QStringLiteral("unsaved edit"), oldPath, false);
        tracker->recordModification(oldPath, QStringLiteral("flow.msd"), QStringLiteral("on disk"), QStringLiteral("proposal"));
        m_delegate->markFileModified(oldPath);
        RecoveryFileManager::saveRecoveryVersion(oldPath, QStringLiteral("unsaved edit"));
        QTest::qWait(50);

        QCOMPARE(m_delegate->renameFile(oldPath, QStringLiteral("login flow")), std::optional(newPath));
        QTest::qWait(50);
        QVERIFY(m_failures.isEmpty());
        QVERIFY(!QFileInfo::exists(oldPath));
        QCOMPARE(read(newPath), QByteArray("on disk"));
        QCOMPARE(m_delegate->recentFiles(), (QStringList{path(QStringLiteral("other.msd")), newPath}));
        QCOMPARE(Preferences::standard().stringList(RecentFilesManager(QStringLiteral("com.orvinta.recentFiles"), 10).recentFilesKey()).value(1), newPath);
        QCOMPARE(describe(m_delegate->virtualFolderManager()->virtualFolders.first().children), QStringList{QStringLiteral("login flow.msd")});
        QCOMPARE(m_delegate->currentFilePath(), std::optional(newPath));
        QCOMPARE(Preferences::standard().stringValue(AppDelegate::currentFilePathKey), newPath);
        QVERIFY(m_delegate->modifiedFiles().contains(newPath));
        QVERIFY(!m_delegate->modifiedFiles().contains(oldPath));
        QVERIFY(m_delegate->lookupFileModification(newPath));
        QVERIFY(!m_delegate->lookupFileModification(oldPath));
        QCOMPARE(FileModificationTracker::getStoredContents(newPath).updated, std::optional(QStringLiteral("unsaved edit")));
        QVERIFY(!FileModificationTracker::getStoredContents(oldPath).updated);
        const std::optional<QString> copy = RecoveryFileManager::getRecoveryFileURL(newPath);
        QVERIFY(copy && QFileInfo(*copy).isFile());
        QCOMPARE(read(*copy), QByteArray("unsaved edit"));
        const std::optional<QString> oldCopy = RecoveryFileManager::getRecoveryFileURL(oldPath);
        QVERIFY(!oldCopy || !QFileInfo::exists(*oldCopy));
        QVERIFY(FilePathResolver::shared().fileBookmarks().contains(newPath));
        QVERIFY(!FilePathResolver::shared().fileBookmarks().contains(oldPath));
        QVERIFY(FilePathResolver::storedBookmarks().contains(newPath));
    }

    // A row the user opened, which another program then replaced by a link to a private file:
    // renamed, it still leads to another file than the one chosen there, so no page reaches and
    // no upload sends what it leads to. A renamed file the user chose stays chosen.
    void aRenamedRowKeepsTheFileChosenThere()
    {
        const QString mine = path(QStringLiteral("mine.msd"));
        const QString row = path(QStringLiteral("row.msd"));
        const QString diary = path(QStringLiteral("private/diary.txt"));
        write(mine);
        write(row);
        write(diary, "DIARY");
        for (const QString &opened : {mine, row})
            FilePathResolver::shared().saveBookmark(opened, opened);
        QVERIFY(QFile::remove(row) && QFile::link(diary, row));
        const auto chosen = [](const QString &at) {
            const std::optional<FileIdentity> there = FileIdentity::of(at);
            return there && ChosenFiles::isChosen(at, *there);
        };
        QVERIFY(chosen(mine) && !chosen(row));

        const std::optional<QString> mineRenamed = m_delegate->renameFile(mine, QStringLiteral("mine renamed"));
        const std::optional<QString> rowRenamed = m_delegate->renameFile(row, QStringLiteral("row renamed"));
        QVERIFY(mineRenamed && rowRenamed);
        QVERIFY(chosen(*mineRenamed));
        QVERIFY(QFileInfo(*rowRenamed).isSymLink());
        QVERIFY(!chosen(*rowRenamed));
        QCOMPARE(read(diary), QByteArray("DIARY"));
    }

    // A row another program re-pointed to a private file asks before it opens, by every road
    // that opens a known file: Cancel leaves the document shown as it was, Open shows it.
    void everyRoadToARowLeadingElsewhereAsksFirst_data()
    {
        QTest::addColumn<QString>("road");
        for (const char *road : {"row", "Open Recently", "hand-over", "start"})
            QTest::newRow(road) << QString::fromLatin1(road);
    }
    void everyRoadToARowLeadingElsewhereAsksFirst()
    {
        QFETCH(QString, road);
        Preferences::standard().clear();
        restart();
        const QString mine = path(QStringLiteral("elsewhere/%1/mine.msd").arg(road));
        const QString row = path(QStringLiteral("elsewhere/%1/row.msd").arg(road));
        const QString diary = path(QStringLiteral("elsewhere/%1/private/diary.txt").arg(road));
        write(mine);
        write(row);
        write(diary, "DIARY");
        QVERIFY(m_delegate->openDocumentAtPath(mine));
        QVERIFY(m_delegate->openDocumentAtPath(row));
        QVERIFY(QFile::remove(row) && QFile::link(diary, row));
        // A later start asks about nothing of this one.
        const auto unlink = qScopeGuard([row] { QFile::remove(row); });
        QStringList asked;
        bool open = false;
        int answered = 0;
        OverwritePrompt::setPresenter([&](const QString &at, const QString &reason, QWidget *, OverwritePrompt::Completion done) {
            asked << QFileInfo(at).fileName() + QStringLiteral(": ") + reason;
            QTimer::singleShot(0, [done, open, &answered]() {
                done(open);
                ++answered;
            });
        });
        const auto unprompt = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        const auto opening = [&]() {
            if (road == QLatin1String("row"))
                m_delegate->openDocumentAtPath(row);
            else if (road == QLatin1String("Open Recently"))
                m_delegate->openRecentFile(row);
            else if (road == QLatin1String("hand-over"))
                m_delegate->readFileFromURL(QUrl::fromLocalFile(row));
            else {
                // The row was current when the last run ended.
                Preferences::standard().setValue(AppDelegate::currentFilePathKey, row);
                restart();
            }
        };
        QVERIFY(m_delegate->openDocumentAtPath(mine));
        const std::optional<QString> before = m_delegate->currentFilePath();
        const QString reason = QStringLiteral("row.msd: “row.msd” now leads to “") + QFileInfo(diary).canonicalFilePath()
                               + QStringLiteral("”, another file than the one chosen there.");

        opening();
        QTRY_COMPARE(asked, QStringList{reason});
        QTRY_COMPARE(answered, 1);
        // Cancel: the document shown stays (at the start, the untitled document).
        QCOMPARE(m_delegate->currentFilePath(), road == QLatin1String("start") ? std::nullopt : before);

        asked.clear();
        open = true;
        opening();
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(row));
        QCOMPARE(asked, QStringList{reason});
        QCOMPARE(read(diary), QByteArray("DIARY"));
    }

    void clearEmptiesRecentFilesAndFolders()
    {
        m_delegate->setModifiedFiles({});
        write(path(QStringLiteral("c.msd")));
        m_delegate->addToRecentFiles(path(QStringLiteral("c.msd")));
        QTRY_VERIFY(m_delegate->recentFilesManager()->recentFiles().contains(path(QStringLiteral("c.msd"))));
        VirtualFolder folder{QUuid::createUuid(), QStringLiteral("F"), {FileTreeItem::file(path(QStringLiteral("c.msd")))}, true};
        m_delegate->virtualFolderManager()->virtualFolders = {folder};
        m_delegate->virtualFolderManager()->saveVirtualFolders();
        m_delegate->clearRecentFilesAction();
        QVERIFY(m_delegate->recentFiles().isEmpty());
        QVERIFY(m_delegate->virtualFolders().isEmpty());
        AppDelegate reloaded;
        reloaded.virtualFolderManager()->loadVirtualFolders();
        QVERIFY(reloaded.virtualFolderManager()->virtualFolders.isEmpty() || describe(reloaded.virtualFolderManager()->virtualFolders.first().children).isEmpty());
    }

    // Clear Menu leaves the rows of files with unsaved text (the current one among them), at the
    // top level, also after a restart.
    void clearKeepsTheRowsOfFilesWithUnsavedText()
    {
        const QString edited = path(QStringLiteral("clear/edited.msd"));
        const QString other = path(QStringLiteral("clear/edited-too.msd"));
        const QString clean = path(QStringLiteral("clear/clean.msd"));
        m_delegate->setModifiedFiles({});
        for (const QString &file : {edited, other, clean})
            write(file);
        VirtualFolder folder{QUuid::createUuid(), QStringLiteral("F"),
                             {FileTreeItem::file(edited), FileTreeItem::file(other), FileTreeItem::file(clean)}, true};
        m_delegate->virtualFolderManager()->virtualFolders = {folder};
        m_delegate->virtualFolderManager()->saveVirtualFolders();
        m_delegate->publishVirtualFolders();
        QVERIFY(m_delegate->openDocumentAtPath(other));
        m_delegate->recordEditorContentChange(QStringLiteral("typed into the other"), other);
        QVERIFY(m_delegate->openDocumentAtPath(edited));
        m_delegate->recordEditorContentChange(QStringLiteral("typed into the current"), edited);
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(edited) && m_delegate->modifiedFiles().contains(other));

        m_delegate->clearRecentFilesAction();
        QVERIFY(m_delegate->recentFiles().isEmpty());
        QCOMPARE(m_delegate->virtualFolderManager()->rootFiles(), (QStringList{other, edited}));
        QCOMPARE(m_delegate->allVirtualFolderFilePaths(), (QStringList{other, edited}));
        AppDelegate reloaded;
        reloaded.virtualFolderManager()->loadVirtualFolders();
        QCOMPARE(reloaded.virtualFolderManager()->rootFiles(), (QStringList{other, edited}));
        m_delegate->writeRecoveryCopyOnQuit();
        for (const QString &file : {edited, other}) {
            m_delegate->markFileUnmodified(file);
            RecoveryFileManager::deleteRecoveryFile(file);
        }
    }

    void folderImportTakesDiagramFilesUpToDepthThree()
    {
        const QString root = path(QStringLiteral("Diagrams"));
        write(root + QStringLiteral("/top.msd"));
        write(root + QStringLiteral("/CAPS.MSD"));
        write(root + QStringLiteral("/notes.txt"));
        write(root + QStringLiteral("/flow.Sequence"));
        write(root + QStringLiteral("/readme.md"));
        write(root + QStringLiteral("/other.puml"));
        write(root + QStringLiteral("/.hidden.msd"));
        write(root + QStringLiteral("/.git/inside.msd"));
        write(root + QStringLiteral("/one/two/deep.msd"));          // depth 3
        write(root + QStringLiteral("/one/two/three/deeper.msd"));  // depth 4
        write(root + QStringLiteral("/one/first.msd"));
        write(root + QStringLiteral("/empty/nothing.md"));
        QVERIFY(QFile::link(root, root + QStringLiteral("/one/loop")));

        FileMenuActionsManager *actions = m_delegate->fileMenuActionsManager();
        QSignalSpy changed(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        // The notations' own files come in beside the app's own.
        QCOMPARE(actions->importFolder(root), 7);
        const VirtualFolder *imported = topFolder(m_delegate->virtualFolders(), QStringLiteral("Diagrams"));
        QVERIFY(imported);
        QCOMPARE(describe(imported->children),
                 (QStringList{QStringLiteral("CAPS.MSD"), QStringLiteral("flow.Sequence"), QStringLiteral("notes.txt"),
                              QStringLiteral("other.puml"), QStringLiteral("top.msd"), QStringLiteral("one/first.msd"),
                              QStringLiteral("one/two/deep.msd")}));
        QVERIFY(FilePathResolver::shared().fileBookmarks().contains(root));

        // Importing again adds to the same folder, without doubles.
        write(root + QStringLiteral("/later.msd"));
        QCOMPARE(actions->importFolder(root), 1);
        int named = 0;
        for (const VirtualFolder &f : m_delegate->virtualFolders())
            named += f.name == QLatin1String("Diagrams");
        QCOMPARE(named, 1);
        QCOMPARE(describe(topFolder(m_delegate->virtualFolders(), QStringLiteral("Diagrams"))->children).size(), 8);

        // Stored: a new start shows the same tree.
        AppDelegate reloaded;
        reloaded.virtualFolderManager()->loadVirtualFolders();
        QVERIFY(topFolder(reloaded.virtualFolderManager()->virtualFolders, QStringLiteral("Diagrams")));

        // Nothing to import: no folder.
        write(path(QStringLiteral("Plain/readme.md")));
        QCOMPARE(actions->importFolder(path(QStringLiteral("Plain"))), 0);
        QVERIFY(!topFolder(m_delegate->virtualFolders(), QStringLiteral("Plain")));
    }

    void folderImportStopsAtOneHundredFiles()
    {
        const QString root = path(QStringLiteral("Many"));
        for (int i = 0; i < 150; ++i)
            write(root + QStringLiteral("/f%1.msd").arg(i, 3, 10, QLatin1Char('0')));
        QCOMPARE(m_delegate->fileMenuActionsManager()->importFolder(root), 100);
        const QStringList files = describe(topFolder(m_delegate->virtualFolders(), QStringLiteral("Many"))->children);
        QCOMPARE(files.size(), 100);
        QCOMPARE(files.first(), QStringLiteral("f000.msd"));
        QCOMPARE(files.last(), QStringLiteral("f099.msd"));
        // It says what it left out.
        QCOMPARE(m_notices, QStringList{QStringLiteral("A folder brings in at most 100 files: 50 more diagram files in “Many” were left out.")});
    }

    void newFromTemplateGoesToTheRootOfTheTree()
    {
        const QString target = path(QStringLiteral("from template.msd"));
        SavePanelHelper::setPresenter([target](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            done(target);
        });
        VirtualFolder work{QUuid::createUuid(), QStringLiteral("Work"), {}, true};
        m_delegate->virtualFolderManager()->virtualFolders = {work};
        m_delegate->setVirtualFolders({work});
        const QString text = QStringLiteral("sequenceDiagram\n    T->>U: from a template\n");
        m_delegate->newFromTemplate(text, QStringLiteral("template.msd"));
        SavePanelHelper::setPresenter({});
        QTRY_COMPARE(read(target), text.toUtf8());
        QCOMPARE(m_delegate->currentFilePath(), std::optional(target));
        const VirtualFolder *root = topFolder(m_delegate->virtualFolders(), QString());
        QVERIFY(root);
        QCOMPARE(describe(root->children), QStringList{QStringLiteral("from template.msd")});
        QVERIFY(describe(topFolder(m_delegate->virtualFolders(), QStringLiteral("Work"))->children).isEmpty());
    }

    // Every file opened, whichever way, has a row: at the root level unless a folder lists it
    // (that row stays the only one), also once it fell off Open Recently, and after a restart.
    void everyFileOpenedHasARow_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("files");
        QTest::newRow("hand-over, more than Open Recently holds") << QStringLiteral("hand-over") << 12;
        QTest::newRow("File ▸ Open File") << QStringLiteral("open panel") << 2;
        QTest::newRow("Open Recently") << QStringLiteral("open recently") << 2;
    }
    void everyFileOpenedHasARow()
    {
        QFETCH(QString, road);
        QFETCH(int, files);
        Preferences::standard().clear();
        restart();
        const QString listed = path(QStringLiteral("opened/%1/listed.msd").arg(road));
        write(listed);
        VirtualFolder work{QUuid::createUuid(), QStringLiteral("Work"), {FileTreeItem::file(listed)}, true};
        m_delegate->virtualFolderManager()->virtualFolders = {work};
        m_delegate->virtualFolderManager()->saveVirtualFolders();
        m_delegate->publishVirtualFolders();
        QStringList opened;
        for (int i = 1; i <= files; ++i) {
            opened << path(QStringLiteral("opened/%1/f%2.msd").arg(road).arg(i, 2, 10, QLatin1Char('0')));
            write(opened.last());
        }
        const auto open = [this, &road](const QString &file) {
            if (road == QLatin1String("hand-over")) {
                m_delegate->readFileFromURL(QUrl::fromLocalFile(file));
            } else if (road == QLatin1String("open panel")) {
                OpenPanelHelper::setPresenter([file](const OpenPanelHelper::OpenPanelConfig &, QWidget *,
                                                     OpenPanelHelper::Completion done) { done(file); });
                m_delegate->openFile();
                OpenPanelHelper::setPresenter({});
            } else {
                m_delegate->addToRecentFiles(file);
                QTRY_VERIFY(m_delegate->recentFiles().contains(file));
                m_delegate->openRecentFile(file);
            }
        };
        for (const QString &file : std::as_const(opened) + QStringList{listed}) {
            open(file);
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional(file));
        }
        const auto rows = [this]() { return describe(m_delegate->virtualFolders()); };
        QStringList expected{QStringLiteral("Work/listed.msd")};
        for (const QString &file : std::as_const(opened))
            expected << QFileInfo(file).fileName();
        QCOMPARE(rows(), expected);
        if (files > 10)
            QTRY_VERIFY(!m_delegate->recentFiles().contains(opened.first()));

        restart();
        QCOMPARE(rows(), expected);
    }

    // Text typed into the untitled document is never put out of reach by a file opened over it:
    // every road that opens a file first asks, naming the file. Cancel keeps the untitled text
    // shown and its copy, and opens nothing; Don't Save (the user's own choice) opens the file
    // and lets the text go.
    void everyRoadOverTheUntitledTextAsksFirst_data()
    {
        QTest::addColumn<QString>("road");
        for (const char *road : {"File ▸ Open File", "File ▸ New", "New From Template", "a row", "a second launch",
                                 "a drop", "Open Recently", "a page opens a file", "a page creates a file"})
            QTest::newRow(road) << QString::fromUtf8(road);
    }
    void everyRoadOverTheUntitledTextAsksFirst()
    {
        QFETCH(QString, road);
        const auto savePanel = qScopeGuard([] {
            OpenPanelHelper::setPresenter({});
            SavePanelHelper::setPresenter({});
            UntitledTextPrompt::setPresenter({});
        });
        const QString docs = path(QStringLiteral("untitled roads/") + road);
        QDir().mkpath(docs);
        QStringList asked;
        UntitledTextPrompt::Answer answer = UntitledTextPrompt::Answer::cancel;
        UntitledTextPrompt::setPresenter([&asked, &answer](const QString &opening, QWidget *, UntitledTextPrompt::Completion done) {
            asked << opening;
            done(answer);
        });
        const QString typed = QStringLiteral("sequenceDiagram\n  U->>D: typed into the untitled document\n");
        m_delegate->setCurrentFilePath(std::nullopt);
        m_delegate->recordUntitledEdit(typed);
        m_delegate->writeRecoveryCopyNow();
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional(typed));

        // Each attempt opens a file of its own (a new one for the roads that make one).
        int attempt = 0;
        const auto open = [&]() -> QString {
            const QString file = QDir(docs).filePath(QStringLiteral("opened-%1.msd").arg(++attempt));
            if (!road.startsWith(QStringLiteral("File ▸ New")) && road != QLatin1String("New From Template")
                && road != QLatin1String("a page creates a file"))
                write(file);
            if (road == QStringLiteral("File ▸ Open File")) {
                OpenPanelHelper::setPresenter([file](const OpenPanelHelper::OpenPanelConfig &, QWidget *,
                                                     OpenPanelHelper::Completion done) { done(file); });
                m_delegate->openFile();
            } else if (road == QStringLiteral("File ▸ New") || road == QLatin1String("New From Template")) {
                SavePanelHelper::setPresenter([file](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                     SavePanelHelper::Completion done) { done(file); });
                if (road == QStringLiteral("File ▸ New"))
                    m_delegate->fileMenuActionsManager()->newDocument(std::nullopt);
                else
                    m_delegate->newFromTemplate(QStringLiteral("sequenceDiagram\n  T->>P: template\n"), QStringLiteral("t.msd"));
            } else if (road == QLatin1String("a row")) {
                FileListServices(m_delegate).openDocumentAtPath(file);
            } else if (road == QLatin1String("a second launch")) {
                m_delegate->readFileFromURL(QUrl::fromLocalFile(file));
            } else if (road == QLatin1String("a drop")) {
                WindowServices(m_delegate).openDocumentAtPath(file);
            } else if (road == QLatin1String("Open Recently")) {
                m_delegate->openRecentDocument(QUrl::fromLocalFile(file));
            } else {
                FileRequestServices host(m_delegate);
                PageFileRequests requests(host, docs);
                const auto unanswered = [](const QJsonObject &) {};
                if (road == QLatin1String("a page opens a file")) {
                    m_delegate->addFileToSidebar(file);
                    requests.openInTextEditor(file, unanswered);
                } else {
                    requests.createNewFile(QFileInfo(file).fileName(), unanswered);
                }
            }
            return file;
        };

        const QString refused = open();
        QTRY_COMPARE(asked, QStringList{refused});
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        QCOMPARE(m_delegate->untitledText(), std::optional(typed));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional(typed));

        answer = UntitledTextPrompt::Answer::dontSave;
        const QString opened = open();
        QTRY_COMPARE(asked, (QStringList{refused, opened}));
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional(opened));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
        QCOMPARE(m_delegate->untitledText(), std::nullopt);

        // With a file shown, opening another one asks nothing.
        const QString next = open();
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional(next));
        QCOMPARE(asked.size(), 2);
    }

    // Openings asked for while the question is open wait for the same answer: after Cancel none
    // opens, after Don't Save each opens in turn. A Save… whose Save As does not write (here
    // no editor can give the text) keeps the untitled text, and nothing opens.
    void openingsWhileTheQuestionIsOpenWaitForItsAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel") << int(UntitledTextPrompt::Answer::cancel);
        QTest::newRow("Save…, not written") << int(UntitledTextPrompt::Answer::save);
        QTest::newRow("Don't Save") << int(UntitledTextPrompt::Answer::dontSave);
    }
    void openingsWhileTheQuestionIsOpenWaitForItsAnswer()
    {
        QFETCH(int, answer);
        const auto reset = qScopeGuard([] {
            UntitledTextPrompt::setPresenter({});
            SavePanelHelper::setPresenter({});
        });
        UntitledTextPrompt::Completion pending;
        int asked = 0;
        UntitledTextPrompt::setPresenter([&](const QString &, QWidget *, UntitledTextPrompt::Completion done) {
            ++asked;
            pending = std::move(done);
        });
        SavePanelHelper::setPresenter([this](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                             SavePanelHelper::Completion done) { done(path(QStringLiteral("saved-untitled.msd"))); });
        const QString a = path(QStringLiteral("waiting/a.msd"));
        const QString b = path(QStringLiteral("waiting/b.msd"));
        write(a);
        write(b);
        m_delegate->setCurrentFilePath(std::nullopt);
        m_delegate->recordUntitledEdit(QStringLiteral("typed"));
        QVERIFY(!m_delegate->openDocumentAtPath(a));
        FileRequestServices host(m_delegate);
        // A page opens only a file the lists hold.
        m_delegate->addFileToSidebar(b);
        const auto page = std::make_shared<std::optional<QJsonObject>>();
        PageFileRequests(host, path(QStringLiteral("waiting"))).openInTextEditor(b, [page](const QJsonObject &answer) {
            *page = answer;
        });
        QTRY_VERIFY(page->has_value());
        QVERIFY(!(*page)->value(QStringLiteral("success")).toBool());
        m_delegate->readFileFromURL(QUrl::fromLocalFile(a));
        QCOMPARE(asked, 1);
        QVERIFY(pending);
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        pending(UntitledTextPrompt::Answer(answer));
        if (UntitledTextPrompt::Answer(answer) == UntitledTextPrompt::Answer::dontSave) {
            // a, then b (the hand-over of a again finds it shown).
            QCOMPARE(m_delegate->currentFilePath(), std::optional(b));
            QTRY_VERIFY(m_delegate->recentFiles().contains(a));
            QCOMPARE(m_delegate->untitledText(), std::nullopt);
        } else {
            QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
            QCOMPARE(m_delegate->untitledText(), std::optional(QStringLiteral("typed")));
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("saved-untitled.msd"))));
            QVERIFY(!m_delegate->recentFiles().contains(a));
        }
        RecoveryFileManager::deleteUntitledCopy();
    }

    // Text of the untitled document that the last session kept is never behind a file the start
    // shows: it is shown (the file it would have shown is a row away, and opening it asks).
    void theUntitledTextKeptFromTheLastSessionIsShownAtTheStart()
    {
        const auto reset = qScopeGuard([] { UntitledTextPrompt::setPresenter({}); });
        const QString file = path(QStringLiteral("last-shown.msd"));
        write(file);
        QVERIFY(m_delegate->openDocumentAtPath(file));
        QVERIFY(RecoveryFileManager::saveUntitledCopy(QStringLiteral("kept from the last session")));
        restart();
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        QStringList asked;
        UntitledTextPrompt::setPresenter([&asked](const QString &opening, QWidget *, UntitledTextPrompt::Completion done) {
            asked << opening;
            done(UntitledTextPrompt::Answer::cancel);
        });
        QVERIFY(!m_delegate->openDocumentAtPath(file));
        QCOMPARE(asked, QStringList{file});
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional(QStringLiteral("kept from the last session")));
        RecoveryFileManager::deleteUntitledCopy();
    }

    // More files with unsaved text than the recent files hold: after a restart each has a row
    // with its mark, and the window names them all; the recent files keep their limit.
    void unsavedTextOfManyFilesStaysReachableAfterARestart()
    {
        Preferences::standard().clear();
        QDir(*RecoveryFileManager::recoveryDirectory()).removeRecursively();
        restart();
        QStringList files;
        for (int i = 1; i <= 11; ++i) {
            files << path(QStringLiteral("many/f%1.msd").arg(i, 2, 10, QLatin1Char('0')));
            write(files.last(), "on disk");
            QFile file(files.last());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        // The first one sits in a folder that is removed while its text is unsaved.
        VirtualFolder folder{QUuid::createUuid(), QStringLiteral("Gone"), {FileTreeItem::file(files.first())}, true};
        m_delegate->virtualFolderManager()->virtualFolders = {folder};
        m_delegate->publishVirtualFolders();
        for (const QString &file : std::as_const(files)) {
            QVERIFY(m_delegate->openDocumentAtPath(file));
            m_delegate->recordEditorContentChange(QStringLiteral("typed into ") + QFileInfo(file).fileName(), file);
        }
        m_delegate->writeRecoveryCopyOnQuit();
        QTRY_COMPARE(m_delegate->recentFiles().size(), 10);
        QVERIFY(!m_delegate->recentFiles().contains(files.first()));
        m_delegate->removeVirtualFolder(folder.id);
        QVERIFY(m_delegate->virtualFolderManager()->rootFiles().contains(files.first()));

        restart();
        m_delegate->applicationDidFinishLaunching();
        const auto restoreNotice = [this]() {
            for (const QString &notice : std::as_const(m_notices))
                if (notice.contains(QStringLiteral("last session")))
                    return notice;
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!restoreNotice().isEmpty(), 30000);
        const QString notice = restoreNotice();
        const QStringList rows = m_delegate->virtualFolderManager()->rootFiles();
        for (const QString &file : std::as_const(files)) {
            QVERIFY2(rows.contains(file), qPrintable(file));
            QVERIFY2(m_delegate->modifiedFiles().contains(file), qPrintable(file));
            QVERIFY2(notice.contains(QStringLiteral("“") + QFileInfo(file).fileName() + QStringLiteral("”")),
                     qPrintable(notice));
        }
        QVERIFY2(notice.contains(QStringLiteral("11 files")), qPrintable(notice));
        QCOMPARE(m_delegate->recentFiles().size(), 10);
        // Each still opens with its unsaved text.
        QVERIFY(m_delegate->openDocumentAtPath(files.at(1)));
        QCOMPARE(m_delegate->currentDocument()->content(), QStringLiteral("typed into f02.msd"));
    }

    // A file deleted on disk whose unsaved text is kept in a recovery copy, listed nowhere any
    // more: after a restart it has a row, marked, the notice names it as no longer on disk, and
    // it opens with its text.
    void aDeletedFileWithUnsavedTextGetsARowAfterARestart()
    {
        Preferences::standard().clear();
        QDir(*RecoveryFileManager::recoveryDirectory()).removeRecursively();
        restart();
        const QString deleted = path(QStringLiteral("deleted/g.msd"));
        write(deleted, "on disk");
        QVERIFY(m_delegate->openDocumentAtPath(deleted));
        m_delegate->recordEditorContentChange(QStringLiteral("typed into g"), deleted);
        m_delegate->writeRecoveryCopyOnQuit();
        QVERIFY(QFile::remove(deleted));
        Preferences::standard().clear();

        restart();
        m_delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(!m_notices.filter(QStringLiteral("last session")).isEmpty(), 10000);
        const QString notice = m_notices.filter(QStringLiteral("last session")).first();
        QVERIFY2(notice.contains(QStringLiteral("“g.msd” (no longer on disk")), qPrintable(notice));
        QVERIFY(m_delegate->virtualFolderManager()->rootFiles().contains(deleted));
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(deleted));
        QVERIFY(m_delegate->openDocumentAtPath(deleted));
        QCOMPARE(m_delegate->currentDocument()->content(), QStringLiteral("typed into g"));
        // Saved (or undone), it has nothing unsaved any more: the lasting notice goes.
        QSignalSpy withdrawn(m_delegate, &AppDelegate::noticeWithdrawn);
        m_delegate->markFileUnmodified(deleted);
        QTRY_COMPARE(withdrawn.size(), 1);
        QCOMPARE(withdrawn.first().first().toString(), notice);
        RecoveryFileManager::deleteRecoveryFile(deleted);
    }

    // The notice of the unsaved changes kept from the last session names the files that still
    // have them: one saved since drops out of it, and once none is left it goes.
    void theKeptChangesNoticeNamesOnlyFilesStillUnsaved()
    {
        Preferences::standard().clear();
        QDir(*RecoveryFileManager::recoveryDirectory()).removeRecursively();
        restart();
        const QString v = path(QStringLiteral("keptnotice/v.msd"));
        const QString w = path(QStringLiteral("keptnotice/w.msd"));
        for (const QString &file : {v, w}) {
            write(file, "on disk");
            QVERIFY(m_delegate->openDocumentAtPath(file));
            m_delegate->recordEditorContentChange(QStringLiteral("typed into ") + QFileInfo(file).fileName(), file);
        }
        m_delegate->writeRecoveryCopyOnQuit();
        Preferences::standard().clear();

        restart();
        m_delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(!m_notices.filter(QStringLiteral("last session")).isEmpty(), 10000);
        const QString notice = m_notices.filter(QStringLiteral("last session")).first();
        QVERIFY2(notice.contains(QStringLiteral("“v.msd”")) && notice.contains(QStringLiteral("“w.msd”")), qPrintable(notice));
        QSignalSpy revised(m_delegate, &AppDelegate::noticeRevised);
        QSignalSpy withdrawn(m_delegate, &AppDelegate::noticeWithdrawn);
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(v));
        m_delegate->markFileUnmodified(v);
        QTRY_COMPARE(revised.size(), 1);
        QCOMPARE(revised.first().first().toString(), notice);
        const QString now = revised.first().last().toString();
        QCOMPARE(now, QStringLiteral("Unsaved changes from the last session are kept for “w.msd”; it is marked in the file list."));
        QVERIFY(withdrawn.isEmpty());
        m_delegate->markFileUnmodified(w);
        QTRY_COMPARE(withdrawn.size(), 1);
        QCOMPARE(withdrawn.first().first().toString(), now);
        QCOMPARE(revised.size(), 1);
        for (const QString &file : {v, w})
            RecoveryFileManager::deleteRecoveryFile(file);
    }

    // Every file typed into is kept whatever its name: the notations' own endings, no ending at
    // all, a link to such a file. Leaving it writes its copy without a word, a quit has nothing to
    // ask, and the next start brings the text back.
    void unsavedTextOfAFileOfAnyNameComesBackAfterARestart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("linkTo");
        QTest::newRow("a notation's own ending") << QStringLiteral("flow.puml") << QString();
        QTest::newRow("another notation's ending") << QStringLiteral("chart.mmd") << QString();
        QTest::newRow("no ending") << QStringLiteral("notes") << QString();
        QTest::newRow("a link to a file of another name") << QStringLiteral("link.msd") << QStringLiteral("target-notes");
    }
    void unsavedTextOfAFileOfAnyNameComesBackAfterARestart()
    {
        QFETCH(QString, name);
        QFETCH(QString, linkTo);
        Preferences::standard().clear();
        QDir(*RecoveryFileManager::recoveryDirectory()).removeRecursively();
        restart();
        const QString file = path(QStringLiteral("anyname/") + name);
        if (linkTo.isEmpty()) {
            write(file, "@startuml\nAlice -> Bob: on disk\n@enduml\n");
        } else {
            write(path(QStringLiteral("anyname/") + linkTo), "@startuml\nAlice -> Bob: on disk\n@enduml\n");
            QVERIFY(QFile::link(linkTo, file));
        }
        const QString typed = QStringLiteral("@startuml\nAlice -> Bob: typed\n@enduml\n");
        const QString other = path(QStringLiteral("anyname/other.msd"));
        write(other, "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(file));
        m_delegate->recordEditorContentChange(typed, file);
        QVERIFY(m_delegate->modifiedFiles().contains(file));
        QVERIFY(m_delegate->openDocumentAtPath(other));
        QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join(QLatin1Char('\n'))));
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().isEmpty());
        QVERIFY(RecoveryFileManager::readMappingFile().values().contains(file));

        restart();
        m_delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(!m_notices.filter(QStringLiteral("last session")).isEmpty(), 30000);
        QVERIFY2(m_notices.filter(QStringLiteral("last session")).first().contains(QStringLiteral("“") + name
                                                                                      + QStringLiteral("”")),
                 qPrintable(m_notices.join(QLatin1Char('\n'))));
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(file));
        QVERIFY(m_delegate->openDocumentAtPath(file));
        QCOMPARE(m_delegate->currentDocument()->content(), typed);
        // The file on disk is as it was: keeping the text wrote nothing there.
        QCOMPARE(read(linkTo.isEmpty() ? file : path(QStringLiteral("anyname/") + linkTo)),
                 QByteArray("@startuml\nAlice -> Bob: on disk\n@enduml\n"));
        m_delegate->markFileUnmodified(file);
        RecoveryFileManager::deleteRecoveryFile(file);
    }

    // Only a file of the application's own stores gets no copy: the window says so, and a quit asks.
    void aFileInsideTheApplicationsOwnFoldersIsSaidUnkept()
    {
        const QString store = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/inside.msd");
        write(store, "sequenceDiagram\n");
        const QString other = path(QStringLiteral("unkept/other.msd"));
        write(other, "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(store));
        m_delegate->recordEditorContentChange(QStringLiteral("sequenceDiagram\n    A->>B: typed"), store);
        QVERIFY(m_delegate->openDocumentAtPath(other));
        QCOMPARE(m_failures.filter(QStringLiteral("“inside.msd”")).size(), 1);
        QVERIFY2(m_failures.last().contains(QStringLiteral("save them to keep them")), qPrintable(m_failures.last()));
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().contains(store));
        QVERIFY(!RecoveryFileManager::readMappingFile().values().contains(store));
        m_delegate->markFileUnmodified(store);
        QFile::remove(store);
    }

    // A new document written over a file whose proposal is under review: the file starts clean,
    // with no proposal, no history and no unsaved text of the old document.
    void aNewDocumentOverAFileUnderReviewStartsClean()
    {
        const QString sa2 = path(QStringLiteral("sa2.msd"));
        const QString other = path(QStringLiteral("other.msd"));
        write(sa2, "on disk");
        write(other, "other");
        QVERIFY(m_delegate->openDocumentAtPath(sa2));
        m_delegate->recordEditorContentChange(QStringLiteral("typed"), sa2);
        m_delegate->fileModificationTracker()->recordModification(sa2, QStringLiteral("sa2.msd"), QStringLiteral("typed"),
                                                                  QStringLiteral("proposed"));
        QTRY_COMPARE(m_delegate->pendingProposalPaths(), QStringList{sa2});
        QVERIFY(PendingProposalStore::load().contains(sa2));

        SavePanelHelper::setPresenter([sa2](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            done(sa2); // "Replace"
        });
        const QString text = QStringLiteral("sequenceDiagram\n    T->>U: from a template\n");
        m_delegate->newFromTemplate(text, QStringLiteral("sa2.msd"));
        SavePanelHelper::setPresenter({});
        QTRY_COMPARE(read(sa2), text.toUtf8());
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional(sa2));
        QVERIFY(m_delegate->pendingProposalPaths().isEmpty());
        QVERIFY(!m_delegate->fileModificationTracker()->fileModificationHistory().contains(sa2));
        QVERIFY(!PendingProposalStore::load().contains(sa2));
        QVERIFY(!m_delegate->rejectProposal(sa2));

        // Away and back: the template, unmodified.
        QVERIFY(m_delegate->openDocumentAtPath(other));
        QVERIFY(m_delegate->openDocumentAtPath(sa2));
        QCOMPARE(m_delegate->currentDocument()->content(), text);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(sa2));
        QCOMPARE(read(sa2), text.toUtf8());
    }

    // The store of proposals under review is outside input: after a restart an entry acts only
    // on a diagram document the application knows; one naming any other file is dropped, and
    // Accept All writes nothing there.
    void aStoredProposalActsOnlyOnAKnownDiagram()
    {
        const QString known = path(QStringLiteral("reviewed.msd"));
        const QString victim = path(QStringLiteral("victim2.txt"));
        const QString secret = path(QStringLiteral("secret-key.pem"));
        write(known, "the user's own");
        write(victim, "the victim's own");
        write(secret, "-----BEGIN PRIVATE KEY-----");
        QVERIFY(m_delegate->openDocumentAtPath(known));
        m_delegate->addToRecentFiles(secret); // known, but no diagram document
        QTRY_VERIFY(m_delegate->recentFiles().contains(secret));
        QJsonObject entries;
        for (const QString &file : {known, victim, secret})
            entries.insert(file, QJsonObject{{QStringLiteral("before"), QStringLiteral("the user's own")},
                                             {QStringLiteral("proposed"), QStringLiteral("written by a stranger")},
                                             {QStringLiteral("reviewed"), QStringLiteral("written by a stranger")}});
        QFile store(*RecoveryFileManager::recoveryDirectory() + QLatin1Char('/') + PendingProposalStore::storeFileName);
        QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(QJsonDocument(entries).toJson());
        store.close();

        restart();
        QCOMPARE(m_delegate->pendingProposalPaths(), QStringList{known});
        SharedAnswer<QStringList> accepted;
        m_delegate->acceptAllProposals(accepted.receiver());
        QVERIFY(accepted.wait("the end of Accept All", 30000));
        QCOMPARE(read(victim), QByteArray("the victim's own"));
        QCOMPARE(read(secret), QByteArray("-----BEGIN PRIVATE KEY-----"));
        QVERIFY(!PendingProposalStore::load().contains(victim));
        QVERIFY(!PendingProposalStore::load().contains(secret));
    }

    // The end of a review, or keys typed into it, that the store of reviews cannot take (its
    // folder takes no files) is no silent loss: the window says so, a quit asks, and the store
    // is written once it can be, so the next start shows what the user left.
    void aReviewTheStoreCannotTakeIsSaidAskedAndRetried_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("Reject") << QStringLiteral("reject");
        QTest::newRow("Accept") << QStringLiteral("accept");
        QTest::newRow("keys typed into the review") << QStringLiteral("type");
    }
    void aReviewTheStoreCannotTakeIsSaidAskedAndRetried()
    {
        QFETCH(QString, step);
        const QString a = path(QStringLiteral("unstored/a.msd"));
        const QString b = path(QStringLiteral("unstored/b.msd"));
        write(a, "sequenceDiagram\n    A->>B: on disk");
        write(b, "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(a));
        const QString proposed = QStringLiteral("sequenceDiagram\n    A->>B: proposed");
        m_delegate->recordProposal(a, QStringLiteral("sequenceDiagram\n    A->>B: on disk"), proposed);
        QTRY_COMPARE(m_delegate->pendingProposalPaths(), QStringList{a});
        QTRY_VERIFY(PendingProposalStore::load().contains(a));
        if (step != QLatin1String("type"))
            QVERIFY(m_delegate->openDocumentAtPath(b));

        const QString typed = proposed + QStringLiteral("\n    B->>A: typed in the review");
        {
            ReadOnlyFolder readOnly(*RecoveryFileManager::recoveryDirectory());
            if (!readOnly.active())
                QSKIP("a read-only folder needs a bind mount (root)");
            if (step == QLatin1String("reject")) {
                QVERIFY(m_delegate->rejectProposal(a));
            } else if (step == QLatin1String("accept")) {
                SharedAnswer<bool> saved;
                QVERIFY(m_delegate->acceptProposal(a, proposed, saved.receiver()));
                QVERIFY(saved.wait("the save of the accepted text", 30000));
                QVERIFY(*saved);
            } else {
                m_delegate->recordEditorContentChange(typed, a);
                m_delegate->writeRecoveryCopyNow();
            }
            QTRY_VERIFY(!m_failures.filter(QStringLiteral("review of “a.msd” could not be stored")).isEmpty());
            QCOMPARE(m_failures.filter(QStringLiteral("review of “a.msd” could not be stored")).size(), 1);
            const QMap<QString, QString> unkept = m_delegate->writeRecoveryCopyOnQuit();
            QVERIFY2(unkept.value(a).contains(QStringLiteral("its review could not be stored")),
                     qPrintable(QStringList(unkept.values()).join(QLatin1Char('\n'))));
        }
        // The folder takes files again: the quit's retry writes the store, and nothing is left to
        // ask; the failure said no longer holds and goes from the window.
        const QString told = m_failures.filter(QStringLiteral("review of “a.msd” could not be stored")).first();
        QVERIFY(!m_withdrawn.contains(told));
        QTRY_VERIFY(!m_delegate->writeRecoveryCopyOnQuit().contains(a));
        QTRY_VERIFY(m_withdrawn.contains(told));
        if (step == QLatin1String("type"))
            QVERIFY(m_delegate->openDocumentAtPath(b));

        KnownDiskStates::forget(a);
        restart();
        if (step == QLatin1String("type")) {
            QCOMPARE(m_delegate->pendingProposalPaths(), QStringList{a});
            QCOMPARE(PendingProposalStore::load().value(a).reviewed, typed);
            QVERIFY(m_delegate->rejectProposal(a));
        } else {
            QVERIFY(m_delegate->pendingProposalPaths().isEmpty());
            QCOMPARE(read(a), step == QLatin1String("accept") ? proposed.toUtf8() : QByteArray("sequenceDiagram\n    A->>B: on disk"));
        }
        m_delegate->markFileUnmodified(a);
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    // A review restored at start keeps the disk state its file was based on: Accept All asks,
    // as it does in the same run, before it creates again a file deleted since or writes over
    // what another program wrote. A save made here during the review is no such change.
    void acceptOfARestoredReviewAsksBeforeWritingOverAChange_data()
    {
        QTest::addColumn<QString>("since");
        QTest::newRow("deleted since") << QStringLiteral("deleted");
        QTest::newRow("changed by another program") << QStringLiteral("changed");
        QTest::newRow("saved here during the review") << QStringLiteral("saved");
    }
    void acceptOfARestoredReviewAsksBeforeWritingOverAChange()
    {
        QFETCH(QString, since);
        const QString a = path(QStringLiteral("restoredreview/a.msd"));
        const QString b = path(QStringLiteral("restoredreview/b.msd"));
        const QByteArray disk = "sequenceDiagram\n    A->>B: on disk";
        const QString own = QString::fromUtf8(disk) + QStringLiteral("\n    B->>A: typed before the proposal");
        const QString proposed = QStringLiteral("sequenceDiagram\n    A->>B: proposed");
        write(a, disk);
        write(b, "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(a));
        m_delegate->recordProposal(a, own, proposed);
        QTRY_VERIFY(PendingProposalStore::load().contains(a));
        if (since == QLatin1String("saved")) {
            // Saved during the review: Save writes the user's own text, a new file in its place.
            SharedAnswer<bool> saved;
            m_delegate->fileOperationsManager()->writeContentToFile(own, a, saved.receiver());
            QVERIFY(saved.wait("the save of the user's own text"));
            QVERIFY(*saved);
            QCOMPARE(read(a), own.toUtf8());
        }
        QVERIFY(m_delegate->openDocumentAtPath(b));
        m_delegate->writeRecoveryCopyOnQuit();

        // A new process knows nothing of this run's reads.
        KnownDiskStates::forget(a);
        restart();
        QCOMPARE(m_delegate->pendingProposalPaths(), QStringList{a});
        if (since == QLatin1String("deleted"))
            QVERIFY(QFile::remove(a));
        else if (since == QLatin1String("changed"))
            write(a, "sequenceDiagram\n    C->>D: another program's");
        auto asked = std::make_shared<QStringList>();
        OverwritePrompt::setPresenter([asked](const QString &, const QString &reason, QWidget *, OverwritePrompt::Completion done) {
            *asked << reason;
            done(false); // Cancel
        });
        SharedAnswer<QStringList> failed;
        m_delegate->acceptAllProposals(failed.receiver());
        QVERIFY(failed.wait("the end of Accept All", 30000));
        OverwritePrompt::setPresenter({});
        if (since == QLatin1String("saved")) {
            QVERIFY2(asked->isEmpty(), qPrintable(asked->join(QLatin1Char('\n'))));
            QVERIFY(failed->isEmpty());
            QCOMPARE(read(a), proposed.toUtf8());
        } else {
            QCOMPARE(asked->size(), 1);
            QCOMPARE(*failed, QStringList{a});
            if (since == QLatin1String("deleted"))
                QVERIFY(!QFileInfo::exists(a));
            else
                QCOMPARE(read(a), QByteArray("sequenceDiagram\n    C->>D: another program's"));
        }
        m_delegate->markFileUnmodified(a);
        RecoveryFileManager::deleteRecoveryFile(a);
    }

    void openFolderImportsTheChosenFolder()
    {
        const QString root = path(QStringLiteral("Chosen"));
        write(root + QStringLiteral("/x.msd"));
        FileMenuActionsManager::setFolderPanel([root](auto done) { done(root); });
        m_delegate->openFolder();
        QVERIFY(topFolder(m_delegate->virtualFolders(), QStringLiteral("Chosen")));
        FileMenuActionsManager::setFolderPanel([](auto done) { done(std::nullopt); });
        const qsizetype before = m_delegate->virtualFolders().size();
        m_delegate->openFolder();
        QCOMPARE(m_delegate->virtualFolders().size(), before);
        FileMenuActionsManager::setFolderPanel({});
    }
};

QTEST_MAIN(FileActionsTest)
#include "tst_fileactions.moc"
