// The folder tree's owner: loading, saving and every edit, against the real preference store.

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString key = QStringLiteral("com.orvinta.virtualFolders");

VirtualFolder folder(const QString &name, QList<FileTreeItem> children = {}, bool expanded = true)
{
    return VirtualFolder{QUuid::createUuid(), name, std::move(children), expanded};
}

FileTreeItem file(const QString &path)
{
    return FileTreeItem::file(path);
}

// Counts the change notifications posted while it lives.
struct Posts
{
    int count = 0;
    QObject context;
    Posts()
    {
        NotificationCenter::defaultCenter().observe(QStringLiteral("com.orvinta.recentFilesDidChange"), &context,
                                                    [this](const QVariant &, const QVariantMap &) { ++count; });
    }
};

QList<VirtualFolder> stored()
{
    return decodeVirtualFolders(Preferences::standard().data(key)).value_or(QList<VirtualFolder>{});
}

} // namespace

class VirtualFolderManagerTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { Preferences::standard().clear(); }

    void firstStartStoresAnEmptyTree()
    {
        VirtualFolderManager manager(key);
        Posts posts;
        manager.loadVirtualFolders();
        QCOMPARE(Preferences::standard().data(key), QByteArray("[]"));
        QCOMPARE(posts.count, 1);
        QVERIFY(!manager.unreadableTreeKeptAt());
    }

    void storedEmptyArrayLoadsWithoutWriting()
    {
        Preferences::standard().setData(key, "[ ]");
        VirtualFolderManager manager(key);
        Posts posts;
        manager.loadVirtualFolders();
        QVERIFY(manager.virtualFolders.isEmpty());
        QCOMPARE(posts.count, 0);
        QCOMPARE(Preferences::standard().data(key), QByteArray("[ ]"));
    }

    // A tree without files starts from the recent files that exist, at root level and in their
    // order; folders already there stay, and a tree that holds a file is left as stored.
    void treeWithoutFilesStartsFromTheRecentFiles()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.msd"));
        const QString b = dir.filePath(QStringLiteral("b.msd"));
        for (const QString &path : {a, b}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QStringList recent{b, dir.filePath(QStringLiteral("gone.msd")), a, b};

        VirtualFolderManager fresh(key);
        fresh.loadVirtualFolders(recent);
        QCOMPARE(fresh.rootFiles(), (QStringList{b, a}));
        QCOMPARE(stored().size(), 1);

        const VirtualFolder empty = folder(QStringLiteral("Empty"), {});
        Preferences::standard().setData(key, encodeVirtualFolders({empty}));
        VirtualFolderManager withFolder(key);
        withFolder.loadVirtualFolders(recent);
        QCOMPARE(withFolder.virtualFolders.size(), 2);
        QCOMPARE(withFolder.virtualFolders.first().name, QStringLiteral("Empty"));
        QCOMPARE(withFolder.rootFiles(), (QStringList{b, a}));

        const VirtualFolder holding = folder(QStringLiteral("Work"), {file(a)});
        Preferences::standard().setData(key, encodeVirtualFolders({holding}));
        VirtualFolderManager kept(key);
        Posts posts;
        kept.loadVirtualFolders(recent);
        QCOMPARE(kept.allFilePaths(), QStringList{a});
        QCOMPARE(posts.count, 0);
    }

    void unreadableTreeIsKeptAsideAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("not JSON") << QByteArray("not json at all");
        QTest::newRow("bad item deep inside")
            << QByteArray("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"name\":\"a\",\"isExpanded\":true,"
                          "\"children\":[{\"folder\":{\"_0\":{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
                          "\"name\":\"b\",\"isExpanded\":true,\"children\":[{}]}}}]}]");
    }
    void unreadableTreeIsKeptAsideAndReplaced()
    {
        QFETCH(QByteArray, bad);
        Preferences::standard().setData(key, bad);
        VirtualFolderManager manager(key);
        Posts posts;
        manager.loadVirtualFolders();
        QVERIFY(manager.virtualFolders.isEmpty());
        QCOMPARE(Preferences::standard().data(key), QByteArray("[]"));
        QCOMPARE(posts.count, 1);
        const auto kept = manager.unreadableTreeKeptAt();
        QVERIFY(kept.has_value());
        QVERIFY(!kept->reason.isEmpty());
        QFile keptFile(kept->location);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), bad);
        // A second unreadable value never overwrites the first one kept.
        Preferences::standard().setData(key, "[1]");
        manager.loadVirtualFolders();
        QVERIFY(manager.unreadableTreeKeptAt()->location != kept->location);
        QVERIFY(QFile::exists(kept->location));
        QFile::remove(kept->location);
        QFile::remove(manager.unreadableTreeKeptAt()->location);
    }

    void lookups()
    {
        VirtualFolderManager manager(key);
        VirtualFolder nested = folder(QStringLiteral("n"), {file(QStringLiteral("/n.msd"))});
        VirtualFolder root = folder(QString(), {file(QStringLiteral("/r1.msd")), FileTreeItem::folder(nested),
                                                file(QStringLiteral("/r2.msd"))});
        VirtualFolder secondRoot = folder(QString(), {file(QStringLiteral("/other.msd"))});
        VirtualFolder named = folder(QStringLiteral("named"), {file(QStringLiteral("/x.msd")), file(QStringLiteral("/n.msd"))});
        manager.virtualFolders = {named, root, secondRoot};
        QCOMPARE(manager.rootFiles(), (QStringList{"/r1.msd", "/r2.msd"}));
        QCOMPARE(manager.filesInFolder(root.id), (QStringList{"/r1.msd", "/n.msd", "/r2.msd"}));
        QCOMPARE(manager.filesInFolder(nested.id), QStringList{"/n.msd"});
        QVERIFY(manager.filesInFolder(QUuid::createUuid()).isEmpty());
        QCOMPARE(manager.folderIdContainingFile(QStringLiteral("/n.msd")), std::optional<QUuid>(named.id));
        QCOMPARE(manager.folderIdContainingFile(QStringLiteral("/r2.msd")), std::optional<QUuid>(root.id));
        QVERIFY(!manager.folderIdContainingFile(QStringLiteral("/none.msd")));
        manager.virtualFolders = {folder(QString(), {FileTreeItem::folder(nested)})};
        QVERIFY(manager.rootFiles().isEmpty());
    }

    // Two spellings of a name that the file system keeps apart (composed and decomposed
    // letters, capitals) are two files: each has its own entry, found and removed as itself.
    // One spelling of a file that is not there is no other file's spelling.
    void pathsAreTheSameFileOnlyWhenTheFileSystemSaysSo()
    {
        QTemporaryDir disk;
        const QString composed = disk.filePath(QStringLiteral("caf\u00e9.msd"));
        const QString decomposed = disk.filePath(QStringLiteral("cafe\u0301.msd"));
        const QString capital = disk.filePath(QStringLiteral("CAF\u00c9.msd"));
        const QString absent = disk.filePath(QStringLiteral("Caf\u00e9.msd"));
        for (const QString &path : {composed, decomposed, capital}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files).size(), 3);
        QVERIFY(samePath(composed, composed));
        QVERIFY(samePath(absent, absent));
        for (const QString &other : {decomposed, capital, absent}) {
            QVERIFY(!samePath(composed, other));
            QVERIFY(!(FileTreeItem::file(composed) == FileTreeItem::file(other)));
        }

        VirtualFolderManager manager(key);
        QStringList recent;
        for (const QString &path : {composed, decomposed, capital})
            manager.addFile(path, recent, {}, {});
        QCOMPARE(manager.rootFiles(), (QStringList{composed, decomposed, capital}));
        VirtualFolder named = folder(QStringLiteral("named"), {file(decomposed)});
        manager.virtualFolders.prepend(named);
        QCOMPARE(manager.folderIdContainingFile(decomposed), std::optional<QUuid>(named.id));
        QCOMPARE(manager.folderIdContainingFile(composed), std::optional<QUuid>(manager.virtualFolders.last().id));
        manager.removeFile(decomposed);
        QCOMPARE(manager.rootFiles(), (QStringList{composed, capital}));
        QCOMPARE(manager.filesInFolder(named.id), QStringList{decomposed});

        // Many paths at once (a drop) are told apart alike: one a nested folder lists gets no
        // row, nor does a path given twice; the other spellings are files of their own.
        VirtualFolderManager many(key);
        VirtualFolder outer = folder(QStringLiteral("outer"));
        outer.children.append(FileTreeItem::folder(folder(QStringLiteral("inner"), {file(decomposed)})));
        many.virtualFolders = {outer};
        many.addFiles({composed, decomposed, capital, composed, absent}, recent, {});
        QCOMPARE(many.rootFiles(), (QStringList{composed, capital, absent}));
        QCOMPARE(many.allFilePaths(), (QStringList{decomposed, composed, capital, absent}));
    }

    // A dragged row leaves the folder it stood in: the entry of that folder goes, the root
    // level's for a null id; a folder that holds no such entry changes nothing.
    void removeFileFromFolder()
    {
        VirtualFolderManager manager(key);
        VirtualFolder first = folder(QStringLiteral("first"), {file(QStringLiteral("/y.msd"))});
        VirtualFolder second = folder(QStringLiteral("second"), {file(QStringLiteral("/y.msd"))});
        VirtualFolder root = folder(QString(), {file(QStringLiteral("/y.msd")), file(QStringLiteral("/z.msd"))});
        manager.virtualFolders = {first, second, root};
        Posts posts;
        QVERIFY(manager.removeFileFromFolder(QStringLiteral("/y.msd"), first.id));
        QCOMPARE(manager.filesInFolder(first.id), QStringList());
        QCOMPARE(manager.filesInFolder(second.id), QStringList{"/y.msd"});
        QCOMPARE(manager.rootFiles(), (QStringList{"/y.msd", "/z.msd"}));
        QVERIFY(manager.removeFileFromFolder(QStringLiteral("/y.msd"), QUuid()));
        QCOMPARE(manager.rootFiles(), QStringList{"/z.msd"});
        QCOMPARE(posts.count, 2);
        QVERIFY(!manager.removeFileFromFolder(QStringLiteral("/y.msd"), first.id));
        QVERIFY(!manager.removeFileFromFolder(QStringLiteral("/y.msd"), QUuid::createUuid()));
        QCOMPARE(posts.count, 2);
        QCOMPARE(stored(), manager.virtualFolders);
    }

    void addFile()
    {
        VirtualFolderManager manager(key);
        QStringList recent{"/a.msd", "/b.msd", "/a.msd"};
        int saves = 0;
        QStringList placed;
        const auto onFile = [&placed](const QString &p) { placed << p; };
        const auto onSave = [&saves]() { ++saves; };
        manager.addFile(QStringLiteral("/a.msd"), recent, onFile, onSave);
        QCOMPARE(manager.virtualFolders.size(), 1);
        QVERIFY(manager.virtualFolders.first().name.isEmpty());
        QVERIFY(manager.virtualFolders.first().isExpanded);
        QCOMPARE(manager.rootFiles(), QStringList{"/a.msd"});
        QCOMPARE(recent, QStringList{"/b.msd"});
        QCOMPARE(saves, 1);
        manager.addFile(QStringLiteral("/c.msd"), recent, onFile, onSave);
        QCOMPARE(saves, 1); // not a recent file: no save callback
        QCOMPARE(placed, (QStringList{"/a.msd", "/c.msd"}));
        QCOMPARE(stored(), manager.virtualFolders);

        // A path the tree holds anywhere is refused without a save.
        manager.createFolder(QStringLiteral("named"));
        const QUuid named = manager.virtualFolders.last().id;
        manager.moveFile(QStringLiteral("/d.msd"), named, recent, onFile, onSave);
        Posts posts;
        manager.addFile(QStringLiteral("/d.msd"), recent, onFile, onSave);
        manager.addFile(QStringLiteral("/a.msd"), recent, onFile, onSave);
        QCOMPARE(posts.count, 0);
        QCOMPARE(manager.rootFiles(), (QStringList{"/a.msd", "/c.msd"}));
    }

    void moveFile()
    {
        VirtualFolderManager manager(key);
        VirtualFolder target = folder(QStringLiteral("t"), {file(QStringLiteral("/in.msd"))});
        manager.virtualFolders = {folder(QString(), {file(QStringLiteral("/root.msd"))}), target};
        QStringList recent{"/root.msd"};
        int saves = 0, files = 0;
        const auto onFile = [&files](const QString &) { ++files; };
        const auto onSave = [&saves]() { ++saves; };
        Posts posts;
        manager.moveFile(QStringLiteral("/in.msd"), target.id, recent, onFile, onSave);
        QCOMPARE(posts.count, 1); // saved all the same
        QCOMPARE(files, 0);
        manager.moveFile(QStringLiteral("/root.msd"), target.id, recent, onFile, onSave);
        // Without removeFile first the path stands in two folders.
        QCOMPARE(manager.rootFiles(), QStringList{"/root.msd"});
        QCOMPARE(manager.filesInFolder(target.id), (QStringList{"/in.msd", "/root.msd"}));
        QVERIFY(recent.isEmpty());
        QCOMPARE(saves, 1);
        QCOMPARE(files, 1);
        manager.moveFile(QStringLiteral("/x.msd"), QUuid::createUuid(), recent, onFile, onSave);
        QCOMPARE(posts.count, 2);
    }

    void removeFileTakesTheLastEntryInTreeOrder()
    {
        VirtualFolderManager manager(key);
        VirtualFolder a = folder(QStringLiteral("a"), {file(QStringLiteral("/p.msd"))});
        VirtualFolder b = folder(QStringLiteral("b"), {file(QStringLiteral("/p.msd"))});
        manager.virtualFolders = {a, b};
        manager.removeFile(QStringLiteral("/p.msd"));
        QCOMPARE(manager.filesInFolder(a.id), QStringList{"/p.msd"});
        QVERIFY(manager.filesInFolder(b.id).isEmpty());
        manager.removeFile(QStringLiteral("/p.msd"));
        QVERIFY(manager.filesInFolder(a.id).isEmpty());
        Posts posts;
        manager.removeFile(QStringLiteral("/p.msd"));
        QCOMPARE(posts.count, 0);
    }

    void createRenameAndExpand()
    {
        VirtualFolderManager manager(key);
        manager.createFolder(QStringLiteral("  top  "));
        QCOMPARE(manager.virtualFolders.first().name, QStringLiteral("  top  "));
        const QUuid top = manager.virtualFolders.first().id;
        manager.createFolder(QStringLiteral("mid"), top);
        const QUuid mid = manager.virtualFolders.first().children.first().folderRef().id;
        manager.createFolder(QStringLiteral("deep"), mid);
        const QUuid deep = manager.virtualFolders.first().children.first().folderRef().children.first().folderRef().id;
        manager.renameFolder(deep, QStringLiteral(" \tRenamed\n\t "));
        QCOMPARE(manager.virtualFolders.first().children.first().folderRef().children.first().folderRef().name,
                 QStringLiteral("Renamed\n"));
        Posts posts;
        manager.createFolder(QStringLiteral("x"), QUuid::createUuid());
        manager.renameFolder(QUuid::createUuid(), QStringLiteral("x"));
        QCOMPARE(posts.count, 0);
        manager.setFolderExpanded(top, true); // same value: still saves
        QCOMPARE(posts.count, 1);
        manager.setFolderExpanded(mid, false);
        QVERIFY(!stored().first().children.first().folderRef().isExpanded);
    }

    void expandParentFoldersOpensTheChainOutermostFirst()
    {
        VirtualFolderManager manager(key);
        VirtualFolder inner = folder(QStringLiteral("inner"), {file(QStringLiteral("/f.msd"))}, false);
        VirtualFolder outer = folder(QStringLiteral("outer"), {FileTreeItem::folder(inner)}, false);
        manager.virtualFolders = {outer};
        Posts posts;
        manager.expandParentFolders(QStringLiteral("/f.msd"));
        QCOMPARE(posts.count, 2);
        QVERIFY(stored().first().isExpanded);
        QVERIFY(stored().first().children.first().folderRef().isExpanded);
        manager.expandParentFolders(QStringLiteral("/none.msd"));
        QCOMPARE(posts.count, 2);
    }

    void deleteFolderReportsFilesAndTheCurrentOne()
    {
        VirtualFolderManager manager(key);
        VirtualFolder sub = folder(QStringLiteral("sub"), {file(QStringLiteral("/2.msd"))});
        VirtualFolder doomed = folder(QStringLiteral("d"), {file(QStringLiteral("/1.msd")), FileTreeItem::folder(sub),
                                                            file(QStringLiteral("/3.msd"))});
        VirtualFolder kept = folder(QStringLiteral("k"));
        manager.virtualFolders = {kept, doomed};
        QStringList seen;
        int currentCalls = 0;
        manager.deleteFolder(doomed.id, QStringLiteral("/2.msd"), [&seen](const QString &p) { seen << p; },
                             [&currentCalls, &seen]() {
                                 ++currentCalls;
                                 QCOMPARE(seen.size(), 3); // after every file
                             });
        QCOMPARE(seen, (QStringList{"/1.msd", "/2.msd", "/3.msd"}));
        QCOMPARE(currentCalls, 1);
        QCOMPARE(stored(), QList<VirtualFolder>{kept});
        manager.virtualFolders = {doomed};
        manager.deleteFolder(doomed.id, std::nullopt, {}, [&currentCalls]() { ++currentCalls; });
        QCOMPARE(currentCalls, 1);
        Posts posts;
        manager.deleteFolder(QUuid::createUuid(), std::nullopt, {}, {});
        QCOMPARE(posts.count, 0);
    }

    void removeFolderAlwaysSaves()
    {
        VirtualFolderManager manager(key);
        VirtualFolder a = folder(QStringLiteral("a"));
        manager.virtualFolders = {a};
        Posts posts;
        manager.removeFolder(QUuid::createUuid());
        QCOMPARE(posts.count, 1);
        manager.removeFolder(a.id);
        QVERIFY(manager.virtualFolders.isEmpty());
        QCOMPARE(posts.count, 2);
    }

    void moveFolder()
    {
        VirtualFolderManager manager(key);
        VirtualFolder child = folder(QStringLiteral("child"), {file(QStringLiteral("/c.msd"))}, false);
        VirtualFolder moved = folder(QStringLiteral("moved"), {FileTreeItem::folder(child)}, false);
        VirtualFolder target = folder(QStringLiteral("target"), {file(QStringLiteral("/t.msd"))});
        manager.virtualFolders = {moved, target};
        Posts posts;
        manager.moveFolder(moved.id, target.id);
        QCOMPARE(posts.count, 1);
        QCOMPARE(manager.virtualFolders.size(), 1);
        const VirtualFolder &t = manager.virtualFolders.first();
        QCOMPARE(t.children.size(), 2);
        QCOMPARE(t.children.last().folderRef(), moved);
        // Onto itself, into its own child, or an unknown id: nothing is lost or saved.
        const QList<VirtualFolder> before = manager.virtualFolders;
        manager.moveFolder(moved.id, moved.id);
        manager.moveFolder(moved.id, child.id);
        manager.moveFolder(QUuid::createUuid(), target.id);
        QCOMPARE(manager.virtualFolders, before);
        QCOMPARE(posts.count, 1);
    }
};

QTEST_GUILESS_MAIN(VirtualFolderManagerTest)
#include "tst_virtualfoldermanager.moc"
