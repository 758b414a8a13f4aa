// Scanning a folder from disk for diagram files and placing the result in the virtual folder
// tree: extensions, hidden entries, depth and count limits, symbolic links (loops and links out
// of the folder), nesting, and a second import that reuses what the first made.

#include "app/AppDelegate.h"
#include "app/FileListServices.h"
#include "platform/Preferences.h"
#include "sidebar/FolderImporter.h"
#include "sidebar/FolderScanner.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Each test builds its own subfolder of one shared temporary directory, so the folders the tests
// scan never hold each other's files; only said-outside is written by every row of the data-driven
// test.
class TestFolderScan : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a one-line file at a path under the temporary directory and returns its absolute
    // path, so each made file is non-empty and can be passed on as the path the scanner will
    // report.
    QString touch(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        // Parent folders are made first because most names, such as "x/y/z/deep.msd" or
        // ".git/f.msd", sit in folders that do not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("sequenceDiagram\n");
        return path;
    }

    // Joins each found file's path parts with '/' and sorts them, so the comparisons do not depend
    // on the order in which the scanner met the files.
    static QStringList relativePaths(const FolderScanner::Result &result)
    {
        QStringList paths;
        for (const auto &file : result.files)
            paths << file.relativePath.join('/');
        paths.sort();
        return paths;
    }

private slots:
    // If the temporary directory could not be made, every later test would write into an unusable
    // path, so the run stops here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void extensionsAndHiddenEntries()
    {
        // Twelve names in all: seven with diagram endings in mixed case, three other files, one
        // hidden document and one document inside a hidden folder.
        for (const char *name : {"a.MSD", "b.txt", "c.sequence", "d.md", ".hidden.msd", "e", ".git/f.msd", "g.puml",
                                 "h.mmd", "i.Mermaid", "j.plantuml", "k.png"})
            touch(QStringLiteral("ext/") + QLatin1String(name));
        const auto result = FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("ext")));
        // The notations' own endings come in beside the app's own; the other files are counted.
        QCOMPARE(relativePaths(result), (QStringList{"a.MSD", "b.txt", "c.sequence", "g.puml", "h.mmd", "i.Mermaid", "j.plantuml"}));
        // The hidden .git folder is not recorded as a directory either.
        QVERIFY(result.directories.isEmpty());
        // The counts add up to twelve: 7 found, 3 other, 1 hidden, and .git/f.msd, which is in no
        // count at all.
        QCOMPARE(result.otherFiles, 3); // d.md, e, k.png
        // The hidden document is counted and said; a hidden folder is passed over.
        QCOMPARE(result.hidden, 1);
        // Hidden files are said before other files, and each part uses the singular or plural
        // wording to match its count.
        QCOMPARE(FolderImporter::leftOutNotice(result, m_dir.filePath(QStringLiteral("ext"))),
                 std::optional<QString>(QStringLiteral("1 hidden diagram file in “ext” was left out: its name begins with a "
                                                       "dot. 3 files in “ext” were left out: they are not diagram documents.")));
        // A folder's name is written as its row writes it, controls and all, never as a blank.
        const QList<QPair<QString, QString>> names = {{QStringLiteral("\u202E"), QStringLiteral("\\u{202e}")},
                                                      {QStringLiteral("a\u202Edsm.b"), QStringLiteral("a\\u{202e}dsm.b")},
                                                      {QStringLiteral("two\nlines"), QStringLiteral("two\\nlines")}};
        // Each name gets its own folder holding only k.png, so both notices report exactly one
        // other file and no diagram document.
        for (const auto &[name, written] : names) {
            touch(name + QStringLiteral("/k.png"));
            const auto other = FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(name));
            QCOMPARE(FolderImporter::leftOutNotice(other, m_dir.filePath(name)),
                     std::optional<QString>(QStringLiteral("1 file in “") + written
                                            + QStringLiteral("” was left out: it is not a diagram document.")));
            // The same in the notice that nothing was brought in: one name, written one way.
            QCOMPARE(FolderImporter::nothingBroughtInNotice(other, m_dir.filePath(name)),
                     QStringLiteral("“") + written + QStringLiteral("” holds no diagram documents: nothing was added to the "
                                                                   "file list. 1 file in “")
                         + written + QStringLiteral("” was left out: it is not a diagram document."));
        }
    }

    // Whatever a scan passes over is counted and said, with why: links out of the folder and
    // links that lead nowhere, a pipe named like a document (never taken for one), documents
    // deeper than the depth (a folder whose only document lies one level too deep does not
    // "hold no diagram documents").
    void whatAScanPassesOverIsSaid_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("said");
        // The folder's own a.msd is still brought in; only the link to said-outside/secret.msd is
        // counted.
        QTest::newRow("link to a file outside") << QStringLiteral("out") << QStringList{QStringLiteral("a.msd")}
            << QStringLiteral("1 link in “said-out” was left out: it leads out of the folder.");
        // Both link targets are never made; one link is named like a document and one like a
        // folder, and both are counted together.
        QTest::newRow("links leading nowhere") << QStringLiteral("dangling") << QStringList{QStringLiteral("a.msd")}
            << QStringLiteral("2 links in “said-dangling” were left out: they lead nowhere.");
        QTest::newRow("pipe named like a document") << QStringLiteral("pipe") << QStringList{QStringLiteral("a.msd")}
            << QStringLiteral("1 item named as a diagram document in “said-pipe” was left out: it is not a regular file.");
        // deep.msd has four path parts (x/y/z/deep.msd), one more than the three levels that are
        // brought in.
        QTest::newRow("only document one level too deep") << QStringLiteral("deep") << QStringList{}
            << QStringLiteral("Nothing of “said-deep” was added to the file list. 1 diagram file in “said-deep” was left "
                              "out: it lies more than 3 levels down, and a folder brings in files down to 3 levels.");
        // A hidden document inside a subfolder, x/.notes.puml, is counted just like one at the
        // top.
        QTest::newRow("only hidden documents") << QStringLiteral("hidden") << QStringList{}
            << QStringLiteral("Nothing of “said-hidden” was added to the file list. 2 hidden diagram files in “said-hidden” "
                              "were left out: their names begin with a dot.");
        // The two deep diagram files are x/y/z/deep.msd and x/y/z/w/deeper.txt, since .txt counts
        // as a diagram ending; notes.md is deep and of another kind, and the notice does not
        // mention it.
        QTest::newRow("documents far too deep") << QStringLiteral("deeper") << QStringList{QStringLiteral("x/top.msd")}
            << QStringLiteral("2 diagram files in “said-deeper” were left out: they lie more than 3 levels down, and a "
                              "folder brings in files down to 3 levels.");
    }
    void whatAScanPassesOverIsSaid()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, files);
        QFETCH(QString, said);
        // Each row scans its own said-<kind> folder, so the folder name in the expected text
        // follows from the kind.
        const QString root = m_dir.filePath(QStringLiteral("said-") + kind);
        QVERIFY(QDir().mkpath(root));
        // Made for every row so that the "out" row's link has a target outside its root; writing
        // it again only rewrites the same file.
        touch(QStringLiteral("said-outside/secret.msd"));
        if (kind == QLatin1String("out")) {
            touch(QStringLiteral("said-out/a.msd"));
            // QFile::link takes the target first and the link's own name second.
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("said-outside/secret.msd")), root + QStringLiteral("/secret.msd")));
        } else if (kind == QLatin1String("dangling")) {
            touch(QStringLiteral("said-dangling/a.msd"));
            // Neither gone.msd nor gone is ever created, so both links dangle.
            QVERIFY(QFile::link(root + QStringLiteral("/gone.msd"), root + QStringLiteral("/broken.msd")));
            QVERIFY(QFile::link(root + QStringLiteral("/gone"), root + QStringLiteral("/broken-folder")));
        } else if (kind == QLatin1String("pipe")) {
            touch(QStringLiteral("said-pipe/a.msd"));
            // mkfifo makes a named pipe whose name ends in .msd; the expected notice says it was
            // left out as not a regular file.
            QVERIFY(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.msd")).constData(), 0600) == 0);
        } else if (kind == QLatin1String("hidden")) {
            touch(QStringLiteral("said-hidden/.draft.msd"));
            touch(QStringLiteral("said-hidden/x/.notes.puml"));
        } else if (kind == QLatin1String("deep")) {
            touch(QStringLiteral("said-deep/x/y/z/deep.msd"));
        } else {
            touch(QStringLiteral("said-deeper/x/top.msd"));
            touch(QStringLiteral("said-deeper/x/y/z/deep.msd"));
            touch(QStringLiteral("said-deeper/x/y/z/w/deeper.txt"));
            touch(QStringLiteral("said-deeper/x/y/z/w/notes.md"));
        }
        const FolderScanner::Result result = FolderScanner::scanFolderForDiagramFiles(root);
        QCOMPARE(relativePaths(result), files);
        // A scan that found nothing is described by the "nothing was added" notice, while one that
        // found files uses leftOutNotice, which returns an optional.
        if (files.isEmpty())
            QCOMPARE(FolderImporter::nothingBroughtInNotice(result, root), said);
        else
            QCOMPARE(FolderImporter::leftOutNotice(result, root), std::optional<QString>(said));
    }

    void depthLimit()
    {
        // Four path parts, so it lies one level below the limit.
        touch(QStringLiteral("deep/x/y/z/deep.msd"));
        auto result = FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("deep")));
        QVERIFY(result.files.isEmpty());
        // Folders down to three levels are recorded even when the files inside them are not
        // brought in.
        QCOMPARE(result.directories, (QSet<QString>{"x", "x/y", "x/y/z"}));
        // Three path parts, exactly at the limit, so this file is brought in.
        touch(QStringLiteral("deep/x/y/ok.msd"));
        result = FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("deep")));
        QCOMPARE(relativePaths(result), QStringList{"x/y/ok.msd"});
    }

    // With no limits passed, a scan stops at 100 files and also at 100 directories; each limit is
    // checked in its own folder.
    void countLimit()
    {
        for (int i = 0; i < 150; ++i)
            touch(QStringLiteral("many/f%1.msd").arg(i));
        for (int i = 0; i < 150; ++i)
            QDir().mkpath(m_dir.filePath(QStringLiteral("manydirs/d%1").arg(i)));
        QCOMPARE(FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("many"))).files.size(), 100);
        QCOMPARE(FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("manydirs"))).directories.size(), 100);
        // Scanning a folder that was never made gives an empty result.
        QVERIFY(FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("nothing-here"))).files.isEmpty());
    }

    // What the limits leave out is counted: files past the file limit, in later subfolders,
    // and in folders past the folder limit; never those below the depth or of other kinds.
    void countLimitCountsWhatItLeftOut()
    {
        // Three-digit padding (f000 to f119) keeps the names' text order the same as their number
        // order.
        for (int i = 0; i < 120; ++i)
            touch(QStringLiteral("over/f%1.msd").arg(i, 3, 10, QLatin1Char('0')));
        touch(QStringLiteral("over/notes.md"));
        for (int i = 0; i < 5; ++i)
            touch(QStringLiteral("over/sub/g%1.txt").arg(i));
        touch(QStringLiteral("over/sub/a/b/too-deep.msd"));
        FolderScanner::Result result = FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("over")));
        QCOMPARE(result.files.size(), 100);
        // 25 is the 20 files past the 100-file limit plus the 5 g*.txt files in sub; notes.md
        // (another kind) and sub/a/b/too-deep.msd (four parts deep) are not counted.
        QCOMPARE(result.leftOut, 25);
        // The flag is false, so 25 is an exact count and not a lower bound.
        QVERIFY(!result.leftOutAtLeast);

        // 102 folders with one document each: the folder limit stops at 100, so the 2 documents in
        // the later folders are counted as left out.
        for (int i = 0; i < 102; ++i)
            touch(QStringLiteral("dirs/d%1/x.msd").arg(i, 3, 10, QLatin1Char('0')));
        result = FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("dirs")));
        QCOMPARE(result.files.size(), 100);
        QCOMPARE(result.leftOut, 2);

        touch(QStringLiteral("few/a.msd"));
        // A folder with nothing passed over reports zero.
        QCOMPARE(FolderScanner::scanFolderForDiagramFiles(m_dir.filePath(QStringLiteral("few"))).leftOut, 0);
    }

    void symbolicLinks()
    {
        touch(QStringLiteral("links/root/a.msd"));
        touch(QStringLiteral("links/root/inner/b.msd"));
        touch(QStringLiteral("links/outside/secret.msd"));
        const QString root = m_dir.filePath(QStringLiteral("links/root"));
        // A loop back to the folder, a link out of it, a link to a folder and to a file inside,
        // and a broken link.
        QVERIFY(QFile::link(root, root + QStringLiteral("/inner/loop")));
        // A link to a folder outside the root; neither it nor the file inside it may appear.
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("links/outside")), root + QStringLiteral("/out")));
        // A link to a file outside the root, named like a document.
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("links/outside/secret.msd")), root + QStringLiteral("/secret.msd")));
        // A second path to inner, so inner's contents can be reached two ways.
        QVERIFY(QFile::link(root + QStringLiteral("/inner"), root + QStringLiteral("/alias")));
        // A link to a file inside the root, which is kept under the link's own name.
        QVERIFY(QFile::link(root + QStringLiteral("/a.msd"), root + QStringLiteral("/same.msd")));
        // A broken link named like a document.
        QVERIFY(QFile::link(root + QStringLiteral("/gone"), root + QStringLiteral("/broken.msd")));
        // A depth of 20 is passed, so only the scanner's handling of loops can stop the walk
        // through inner/loop, which leads back to root.
        const auto result = FolderScanner::scanFolderForDiagramFiles(root, 20, 100);
        const QStringList files = relativePaths(result);
        QVERIFY(!files.join(' ').contains(QStringLiteral("secret")));
        QVERIFY(!result.directories.contains(QStringLiteral("out")));
        QVERIFY(files.contains(QStringLiteral("a.msd")));
        QVERIFY(files.contains(QStringLiteral("same.msd")));
        QVERIFY(!files.contains(QStringLiteral("broken.msd")));
        QVERIFY(result.directories.contains(QStringLiteral("inner")));
        // Either link path may be the one recorded; the test does not fix which one the scanner
        // keeps.
        QVERIFY(result.directories.contains(QStringLiteral("alias")) || result.directories.contains(QStringLiteral("inner/loop")));
        // Every folder is entered once, however deep the limit: b.msd appears once.
        QCOMPARE(files.filter(QStringLiteral("b.msd")).size(), 1);
    }

    void importNestsAndReuses()
    {
        // Stored folders from an earlier run are cleared, so "proj" cannot already exist before
        // the first round.
        Preferences::standard().clear();
        AppDelegate delegate;
        touch(QStringLiteral("imp/proj/top.msd"));
        const QString nested = touch(QStringLiteral("imp/proj/x/y/nested.msd"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("imp/proj/empty")));
        const QString proj = m_dir.filePath(QStringLiteral("imp/proj"));
        FileListServices host(&delegate);
        FolderImporter importer(&host);
        VirtualFolderManager *manager = delegate.virtualFolderManager();
        // The second round imports the same scan again and must reuse the folders the first round
        // made, not create copies.
        for (int round = 0; round < 2; ++round) {
            const auto scan = FolderScanner::scanFolderForDiagramFiles(proj);
            const auto top = importer.topLevelFolder(QStringLiteral("proj"));
            QVERIFY(top);
            QStringList imported;
            importer.importScannedFiles(scan, *top, imported);
            // top.msd and nested.msd; the second round still reports both as imported.
            QCOMPARE(imported.size(), 2);
            const auto x = FolderImporter::findChildFolderId(manager->virtualFolders, *top, QStringLiteral("x"));
            QVERIFY(x);
            const auto y = FolderImporter::findChildFolderId(manager->virtualFolders, *x, QStringLiteral("y"));
            QVERIFY(y);
            QCOMPARE(manager->filesInFolder(*y), QStringList{nested});
            // A folder with no documents still gets its own virtual folder.
            QVERIFY(FolderImporter::findChildFolderId(manager->virtualFolders, *top, QStringLiteral("empty")));
            // Letter case counts.
            QVERIFY(!FolderImporter::findChildFolderId(manager->virtualFolders, *top, QStringLiteral("X")));
        }
        // After two rounds, exactly one folder is named proj.
        int named = 0;
        for (const VirtualFolder &folder : manager->virtualFolders)
            named += folder.name == QLatin1String("proj");
        QCOMPARE(named, 1);
        // nested.msd is listed once, even though both rounds imported it.
        QCOMPARE(manager->allFilePaths().count(nested), 1);
        // The published tree and the stored one follow.
        QCOMPARE(delegate.virtualFolders(), manager->virtualFolders);
        // The stored value under virtualFoldersKey must hold the imported file's name, which shows
        // the tree was written to the preferences.
        QVERIFY(Preferences::standard().data(AppDelegate::virtualFoldersKey).contains("nested.msd"));
    }

    // comparePathDepth is true only when the first path has fewer levels; equal depths give false,
    // and a path with a doubled and trailing slash is not taken as shallower than a two-level one.
    void depthOrder()
    {
        QVERIFY(FolderImporter::comparePathDepth(QStringLiteral("a"), QStringLiteral("a/b")));
        QVERIFY(!FolderImporter::comparePathDepth(QStringLiteral("a/b"), QStringLiteral("c/d")));
        QVERIFY(!FolderImporter::comparePathDepth(QStringLiteral("a//b/"), QStringLiteral("c/d")));
    }
};

// QTEST_MAIN supplies main() and runs every private slot in order; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
