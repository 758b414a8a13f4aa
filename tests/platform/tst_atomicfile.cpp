// Writing a user's file: whole or not at all, a full disk named as such with the old text kept,
// and a writable file in a folder that takes no new files rewritten in place.

#include "PermissionsApply.h"
#include "TinyDisk.h"
#include "platform/AtomicFile.h"
#include "platform/UnfinishedWrites.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

constexpr auto readOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr auto writableFolder = readOnlyFolder | QFileDevice::WriteOwner;

} // namespace

class AtomicFileTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The cache folder the application (and the program killed below) keeps its notes in.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvinta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvinta"));
    }

    // The application is killed in the middle of a save. The next start undoes the write and
    // says so: the file has its previous text again, and nothing is left beside it or in the
    // cache.
    void aWriteCutOffIsUndoneAtTheNextStart_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("name");
        const QString lit = QStringLiteral("lit.msd");
        QTest::newRow("in place, killed at the truncation")
            << QByteArray("truncating") << true << "its previous text was put back" << lit;
        QTest::newRow("in place, killed before the first byte")
            << QByteArray("rewriting") << true << "the file keeps its previous text" << lit;
        QTest::newRow("killed once the new text was synced")
            << QByteArray("synced") << false << "the unfinished copy “lit.msd." << lit;
        QTest::newRow("killed at the rename")
            << QByteArray("replacing") << false << "the unfinished copy “lit.msd." << lit;
        // The copies of its text keep the file's name, here one a note's name ends with.
        QTest::newRow("in place, a file named as notes end")
            << QByteArray("truncating") << true << "its previous text was put back" << QStringLiteral("lit.json");
        // Cut off while the texts a rewrite in place keeps are written (its note, the previous
        // text, the new text): nothing of their writes stays in the cache, the large case too.
        // (The first is the note of the write through a temporary file, tried first.)
        QTest::newRow("killed while the note of the write beside it is written")
            << QByteArray("storing#1") << true << "" << lit;
        QTest::newRow("in place, killed while its note is first written")
            << QByteArray("storing#2") << true << "" << lit;
        QTest::newRow("in place, killed while the previous text is kept")
            << QByteArray("storing#3") << true << "the file keeps its previous text" << QStringLiteral("big.msd");
        QTest::newRow("in place, killed while the new text is kept")
            << QByteArray("storing#4") << true << "the file keeps its previous text" << lit;
    }
    void aWriteCutOffIsUndoneAtTheNextStart()
    {
        QFETCH(QByteArray, step);
        QFETCH(bool, inPlace);
        QFETCH(QString, told);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(name);
        QByteArray previous = "sequenceDiagram\n";
        for (int i = 0; i < (name == QLatin1String("big.msd") ? 500000 : 300); ++i)
            previous += "  A->>B: the previous text, line " + QByteArray::number(i) + "\n";
        const QByteArray next = "sequenceDiagram\n  A->>B: the new text\n";
        QVERIFY(writeBytes(path, previous));
        const QString nextFile = elsewhere.filePath(QStringLiteral("next"));
        QVERIFY(writeBytes(nextFile, next));
        if (inPlace)
            QVERIFY(QFile::setPermissions(dir.path(), readOnlyFolder));
        QProcess writer;
        writer.start(QStringLiteral(ORVINTA_KILLEDWRITE), {QString::fromLatin1(step), path, nextFile});
        const bool ended = writer.waitForFinished(120000);
        QFile::setPermissions(dir.path(), writableFolder);
        QVERIFY(ended);
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit, writer.readAllStandardError().constData());

        // What the cut-off write left: half a file, or a temporary file beside it.
        if (step == "truncating")
            QCOMPARE(readBytes(path), next + previous.mid(next.size()));
        if (!inPlace)
            QCOMPARE(entries(dir.path()).size(), 2);

        const QStringList said = UnfinishedWrites::settle();
        QCOMPARE(said.size(), told.isEmpty() ? 0 : 1);
        QVERIFY2(told.isEmpty() || said.first().startsWith(QStringLiteral("The save of “") + name + QStringLiteral("” in ") + dir.path()
                                         + QStringLiteral(" did not finish"))
                     && said.first().contains(told),
                 qPrintable(said.value(0)));
        QCOMPARE(readBytes(path), previous);
        QCOMPARE(entries(dir.path()), QStringList{name});
        QCOMPARE(entries(unfinishedWritesFolder()), QStringList());
        // Said once: the next start finds nothing left.
        QVERIFY(UnfinishedWrites::settle().isEmpty());
    }

    // A rewrite in place cut off, and the file's place taken by something else before the next
    // start: the start leaves it as it is, says what it found there, and names where the
    // previous text is kept.
    void aPlaceTakenSinceTheCutIsLeftAlone_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("told");
        QTest::newRow("a link") << "link" << "a link has taken its place since";
        // A file copied in may be given the removed one's inode again: then it reads as the file
        // changed since, else as another file.
        QTest::newRow("another file") << "file" << "another file has taken its place since|so it was left as it is";
    }
    void aPlaceTakenSinceTheCutIsLeftAlone()
    {
        QFETCH(QString, since);
        QFETCH(QString, told);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(QStringLiteral("moved.msd"));
        const QByteArray previous = "sequenceDiagram\n" + QByteArray("  A->>B: the previous text\n").repeated(50);
        QVERIFY(writeBytes(path, previous));
        const QString nextFile = elsewhere.filePath(QStringLiteral("next"));
        QVERIFY(writeBytes(nextFile, "sequenceDiagram\n  A->>B: new\n"));
        QVERIFY(QFile::setPermissions(dir.path(), readOnlyFolder));
        QProcess writer;
        writer.start(QStringLiteral(ORVINTA_KILLEDWRITE), {QStringLiteral("truncating"), path, nextFile});
        const bool ended = writer.waitForFinished(120000);
        QFile::setPermissions(dir.path(), writableFolder);
        QVERIFY(ended);
        const QString theirs = elsewhere.filePath(QStringLiteral("theirs.msd"));
        QVERIFY(writeBytes(theirs, "another program's text"));
        QVERIFY(QFile::remove(path));
        if (since == QLatin1String("link"))
            QVERIFY(QFile::link(theirs, path));
        else
            QVERIFY(QFile::copy(theirs, path));

        const QStringList said = UnfinishedWrites::settle();
        const auto emptyCache = qScopeGuard([] {
            for (const QString &left : entries(unfinishedWritesFolder()))
                QFile::remove(unfinishedWritesFolder() + QLatin1Char('/') + left);
        });
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QRegularExpression(told)) && said.first().contains(QStringLiteral("its previous text is kept in ")),
                 qPrintable(said.first()));
        QCOMPARE(readBytes(theirs), QByteArray("another program's text"));
        QCOMPARE(readBytes(path), QByteArray("another program's text"));
        // Where the previous text is kept, whole.
        const QString kept = said.first().section(QStringLiteral("its previous text is kept in "), 1).chopped(1);
        QCOMPARE(readBytes(kept), previous);
    }

    // A second instance that shares the cache starts while the first is in the middle of a save:
    // its repair leaves that save's note alone, and the save ends with the whole new text.
    void aStartLeavesAWriteUnderWayAlone_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("in place, held at the truncation") << QByteArray("truncating") << true;
        QTest::newRow("in place, held before the first byte") << QByteArray("rewriting") << true;
        QTest::newRow("through a temporary file, held once it is synced") << QByteArray("synced") << false;
    }
    void aStartLeavesAWriteUnderWayAlone()
    {
        QFETCH(QByteArray, step);
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath(QStringLiteral("busy.msd"));
        QByteArray previous = "sequenceDiagram\n";
        for (int i = 0; i < 300; ++i)
            previous += "  A->>B: the previous text, line " + QByteArray::number(i) + "\n";
        const QByteArray next = "sequenceDiagram\n  A->>B: the new text\n";
        QVERIFY(writeBytes(path, previous));
        const QString nextFile = elsewhere.filePath(QStringLiteral("next"));
        QVERIFY(writeBytes(nextFile, next));
        if (inPlace)
            QVERIFY(QFile::setPermissions(dir.path(), readOnlyFolder));
        const auto writable = qScopeGuard([&dir] { QFile::setPermissions(dir.path(), writableFolder); });
        QProcess writer;
        writer.start(QStringLiteral(ORVINTA_KILLEDWRITE), {QStringLiteral("hold:") + QString::fromLatin1(step), path, nextFile});
        QByteArray said;
        while (!said.contains("held\n") && writer.state() != QProcess::NotRunning && writer.waitForReadyRead(120000))
            said += writer.readAllStandardOutput();
        QVERIFY2(said.contains("held\n"), writer.readAllStandardError().constData());

        // The other instance's start, with the write held where a kill would cut it.
        QCOMPARE(UnfinishedWrites::settle(), QStringList());
        QVERIFY(!entries(unfinishedWritesFolder()).isEmpty());

        writer.write("go\n");
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(120000));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 writer.readAllStandardError().constData());
        QCOMPARE(readBytes(path), next);
        QCOMPARE(entries(unfinishedWritesFolder()), QStringList());
        QVERIFY(UnfinishedWrites::settle().isEmpty());
    }

    // Another program writes the file while the new text is written and synced (a slow disk):
    // the check the caller gives is asked right before the file is replaced (in place: before
    // its first byte changes), and the other program's text stays.
    void aChangeMadeDuringTheWriteIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("through a temporary file") << QByteArray("synced") << false;
        QTest::newRow("in place") << QByteArray("kept") << true;
    }
    void aChangeMadeDuringTheWriteIsNotReplaced()
    {
        QFETCH(QByteArray, step);
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lit.msd"));
        const QByteArray old = "sequenceDiagram\n  A->>B: as read\n";
        const QByteArray theirs = "sequenceDiagram\n  X->>Y: written meanwhile\n";
        QVERIFY(writeBytes(path, old));
        setAtomicWriteStepObserverForTesting([&](const char *reached) {
            if (step == reached)
                writeBytes(path, theirs);
        });
        const auto stopWatching = qScopeGuard([] { setAtomicWriteStepObserverForTesting({}); });
        if (inPlace)
            QVERIFY(QFile::setPermissions(dir.path(), readOnlyFolder));
        QString error;
        bool written = true;
        {
            std::optional<PermissionsApply> permissions;
            if (inPlace)
                permissions.emplace();
            written = writeFileAtomically(path, "sequenceDiagram\n  A->>B: mine\n", &error, AtLink::follow,
                                          [&path, &old]() { return readBytes(path) == old; });
        }
        QFile::setPermissions(dir.path(), writableFolder);
        QVERIFY(!written);
        QCOMPARE(error, changedWhileSavingReason);
        QCOMPARE(readBytes(path), theirs);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lit.msd")});
        QCOMPARE(entries(unfinishedWritesFolder()), QStringList());
    }

    // A note left in the cache is the application's own store, read as outside input: one that
    // names a file that is no temporary file of its write (or another file than the one it made)
    // removes nothing and writes nothing.
    void aNoteRemovesOnlyWhatItsWriteMade()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lit.msd"));
        const QString other = dir.filePath(QStringLiteral("lit.msd.Keep01"));
        QVERIFY(writeBytes(path, "sequenceDiagram\n"));
        QVERIFY(writeBytes(other, "another program's file"));
        QString noteName;
        QByteArray noteBytes;
        {
            // A write noted, its temporary file named but made by another program.
            UnfinishedWrites::Replacing note(path);
            note.willCreate(QFile::encodeName(other));
            note.created(1, 1);
            // The application stops here: its note stays (beside the lock the writer holds).
            const QStringList notes = QDir(unfinishedWritesFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
            QCOMPARE(notes.size(), 1);
            noteName = notes.first();
            noteBytes = readBytes(unfinishedWritesFolder() + QLatin1Char('/') + noteName);
        }
        QVERIFY(writeBytes(unfinishedWritesFolder() + QLatin1Char('/') + noteName, noteBytes));
        const QStringList said = UnfinishedWrites::settle();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("was left as it is")), qPrintable(said.first()));
        QCOMPARE(readBytes(other), QByteArray("another program's file"));
        QCOMPARE(readBytes(path), QByteArray("sequenceDiagram\n"));
    }

    void aFolderThatTakesNoNewFilesIsWrittenInPlace_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("longer") << QByteArray("sequenceDiagram\n") << QByteArray("sequenceDiagram\n  A->>B: ✓ more\n");
        QTest::newRow("shorter") << QByteArray("sequenceDiagram\n  A->>B: a long line\n") << QByteArray("title x\n");
        QTest::newRow("emptied") << QByteArray("sequenceDiagram\n") << QByteArray();
    }
    void aFolderThatTakesNoNewFilesIsWrittenInPlace()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared.msd"));
        QVERIFY(writeBytes(path, before));
        const QFileDevice::Permissions filePermissions = QFile::permissions(path);
        QVERIFY(QFile::setPermissions(dir.path(), readOnlyFolder));
        QString error;
        bool written = false;
        bool newFileRefused = false;
        QString newFileError;
        {
            PermissionsApply permissions;
            if (!permissions.active()) {
                QFile::setPermissions(dir.path(), writableFolder);
                QSKIP("cannot hold this process to folder permissions");
            }
            // The folder really takes no new file (not even a temporary one)...
            newFileRefused = !writeFileAtomically(dir.filePath(QStringLiteral("new.msd")), "x", &newFileError);
            // ...but the file in it can be saved.
            written = writeFileAtomically(path, after, &error);
        }
        QFile::setPermissions(dir.path(), writableFolder);
        QVERIFY2(newFileRefused, "the folder took a new file");
        QCOMPARE(newFileError, QStringLiteral("Permission denied"));
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(readBytes(path), after);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("shared.msd")});
        QCOMPARE(QFile::permissions(path), filePermissions);
        // The copy of the old text kept during the write is gone once the new text is complete.
        QCOMPARE(entries(unfinishedWritesFolder()), QStringList());
    }

    // Names up to the longest a folder takes are written, created and replaced, with nothing
    // left beside them; a longer one fails naming the real reason.
    void longNamesAreWrittenAndTooLongOnesNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("249 bytes") << QString(245, QLatin1Char('a')) + QStringLiteral(".msd");
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('b')) + QStringLiteral(".msd");
        QTest::newRow("83 CJK characters") << QString(83, QChar(0x56f3)) + QStringLiteral(".msd");
        QTest::newRow("cut inside a character") << QStringLiteral("x") + QString(83, QChar(0x56f3)) + QStringLiteral(".ms");
        QTest::newRow("256 bytes") << QString(252, QLatin1Char('c')) + QStringLiteral(".msd");
    }
    void longNamesAreWrittenAndTooLongOnesNamed()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const bool fits = QFile::encodeName(name).size() <= 255;
        for (const QByteArray &text : {QByteArray("sequenceDiagram\n"), QByteArray("sequenceDiagram\n  A->>B: again\n")}) {
            QString error;
            const bool written = writeFileAtomically(path, text, &error);
            QCOMPARE(written, fits);
            if (!fits) {
                QCOMPARE(error, QStringLiteral("File name too long"));
                QVERIFY(entries(dir.path()).isEmpty());
                return;
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(readBytes(path), text);
            QCOMPARE(entries(dir.path()), QStringList{name});
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        }
        // The replaced file keeps its own rights.
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
    }

    // The disk fills up: the save fails naming the cause, and the file keeps its old text. A
    // short text must fail as well: the bytes must never pass unnoticed into a replacement.
    void aFullDiskIsNamedAndKeepsTheOldText_data()
    {
        QTest::addColumn<int>("newSize");
        QTest::addColumn<bool>("fillFirst");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("a short text on a full disk") << 20 << true << false;
        QTest::newRow("a text larger than the free space") << 400 * 1024 << false << false;
        QTest::newRow("in place: a longer text on a full disk") << 8000 << true << true;
        QTest::newRow("in place: a text larger than the free space") << 400 * 1024 << false << true;
    }
    void aFullDiskIsNamedAndKeepsTheOldText()
    {
        QFETCH(int, newSize);
        QFETCH(bool, fillFirst);
        QFETCH(bool, readOnlyFolder);
        TinyDisk disk;
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const QString folder = disk.path() + QStringLiteral("/docs");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/diagram.msd");
        const QByteArray old = "sequenceDiagram\n  A->>B: the old text\n";
        QVERIFY(writeBytes(path, old));
        if (fillFirst)
            disk.fill();
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(folder, ::readOnlyFolder));
        QString error;
        bool written = false;
        {
            std::optional<PermissionsApply> permissions;
            if (readOnlyFolder) {
                permissions.emplace();
                if (!permissions->active()) {
                    QFile::setPermissions(folder, writableFolder);
                    QSKIP("cannot hold this process to folder permissions");
                }
            }
            written = writeFileAtomically(path, QByteArray(newSize, 'n'), &error);
        }
        QFile::setPermissions(folder, writableFolder);
        QVERIFY(!written);
        QVERIFY2(error.startsWith(QStringLiteral("the disk is full")), qPrintable(error));
        QCOMPARE(readBytes(path), old);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("diagram.msd")});
        QCOMPARE(entries(unfinishedWritesFolder()), QStringList());
    }

    // A user's file is written through a link as a plain write is: a link to a regular file
    // leaves the link and gives that file the text; a pipe, a folder, or a link to either, is
    // refused, named, and stays what it was.
    void onlyARegularFileIsReplaced_data()
    {
        QTest::addColumn<QString>("at");     // what stands at the name written
        QTest::addColumn<QString>("reason"); // empty: written
        QTest::newRow("a link to a file") << "link to file" << "";
        QTest::newRow("a pipe") << "pipe" << "it is a pipe, not a regular file";
        QTest::newRow("a link to a pipe") << "link to pipe" << "it is a pipe, not a regular file";
        QTest::newRow("a link to a folder") << "link to folder" << "it is a folder, not a file";
    }
    void onlyARegularFileIsReplaced()
    {
        QFETCH(QString, at);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString file = elsewhere + QStringLiteral("/target.png");
        const QString pipe = elsewhere + QStringLiteral("/pipe");
        QVERIFY(writeBytes(file, "old"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString path = dir.filePath(QStringLiteral("out.png"));
        const QString ledTo = at == QLatin1String("link to file") ? file : at == QLatin1String("link to folder") ? elsewhere : pipe;
        if (at == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(ledTo, path));

        QString error;
        const bool written = writeFileAtomically(path, "new", &error);
        QCOMPARE(error, reason);
        QCOMPARE(written, reason.isEmpty());
        struct stat info{};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(S_ISLNK(info.st_mode), at != QLatin1String("pipe"));
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(S_ISFIFO(info.st_mode), at.endsWith(QLatin1String("pipe")));
        QCOMPARE(readBytes(file), reason.isEmpty() ? QByteArray("new") : QByteArray("old"));
        // No temporary file is left beside either.
        const auto all = [](const QString &folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        };
        QCOMPARE(all(dir.path()), (QStringList{QStringLiteral("elsewhere"), QStringLiteral("out.png")}));
        QCOMPARE(all(elsewhere), (QStringList{QStringLiteral("pipe"), QStringLiteral("target.png")}));
    }

    // A write a page caused names the file that was checked (device and inode): it goes into
    // that file, through the user's own link to it, or nowhere. A link re-pointed since (to a
    // private file) or a file put in its place is never written, and the error says where the
    // path leads now.
    void onlyTheFileCheckedIsWritten_data()
    {
        QTest::addColumn<QString>("since");  // what another program did after the check
        QTest::addColumn<QString>("reason"); // empty: written
        QTest::newRow("nothing") << "nothing" << "";
        QTest::newRow("its text rewritten in place") << "rewritten" << "";
        QTest::newRow("the link re-pointed") << "re-pointed" << "now leads to";
        QTest::newRow("the file replaced") << "replaced" << "not the file that was checked";
        QTest::newRow("the link made a file") << "link made a file" << "not the file that was checked";
    }
    void onlyTheFileCheckedIsWritten()
    {
        QFETCH(QString, since);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("b-real.msd"));
        const QString secret = dir.filePath(QStringLiteral("id_rsa"));
        const QString link = dir.filePath(QStringLiteral("b.msd"));
        QVERIFY(writeBytes(real, "old"));
        QVERIFY(writeBytes(secret, "PRIVATE KEY"));
        QVERIFY(QFile::link(real, link));
        const std::optional<FileIdentity> checked = FileIdentity::of(link);
        QVERIFY(checked);
        if (since == QLatin1String("rewritten")) {
            QVERIFY(writeBytes(real, "theirs"));
        } else if (since == QLatin1String("re-pointed")) {
            QVERIFY(QFile::remove(link) && QFile::link(secret, link));
        } else if (since == QLatin1String("replaced")) {
            QVERIFY(writeBytes(real + QStringLiteral(".new"), "theirs") && QFile::remove(real)
                    && QFile::rename(real + QStringLiteral(".new"), real));
        } else if (since == QLatin1String("link made a file")) {
            QVERIFY(QFile::remove(link) && writeBytes(link, "theirs"));
        }

        QString error;
        WrittenFile where;
        const bool written = writeOnlyToFile(link, "new", *checked, &error, {}, &where);
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(written, reason.isEmpty());
        QCOMPARE(readBytes(secret), QByteArray("PRIVATE KEY"));
        if (written) {
            QCOMPARE(readBytes(real), QByteArray("new"));
            QVERIFY(QFileInfo(link).isSymLink());
            // The write names the file it put the text into.
            QCOMPARE(where.path, QFileInfo(real).canonicalFilePath());
            QCOMPARE(std::optional<FileIdentity>(where.identity), FileIdentity::of(real));
        } else {
            QVERIFY(readBytes(real) != "new" && readBytes(link) != "new");
        }
        if (since == QLatin1String("re-pointed"))
            QVERIFY2(error.contains(secret), qPrintable(error));
        QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("b-real.msd"), QStringLiteral("b.msd"), QStringLiteral("id_rsa")}));
    }

    // In a folder that takes no new files the checked file is rewritten through a descriptor.
    // Another program puts another file at its name (a hard link to a private file) just before
    // it is opened, and the checked file back right after: the check by name passes again, but
    // what was opened is not the file checked, and nothing of it is written.
    void aFileRewrittenInPlaceIsTheFileChecked()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/doc.msd");
        const QString aside = folder + QStringLiteral("/doc.msd.aside");
        const QString secret = dir.filePath(QStringLiteral("id_rsa"));
        QVERIFY(writeBytes(path, "old"));
        QVERIFY(writeBytes(secret, "PRIVATE KEY"));
        const std::optional<FileIdentity> checked = FileIdentity::of(path);
        QVERIFY(checked);
        // The other program may write the folder; the save may not.
        const auto asOtherProgram = [&folder](const std::function<bool()> &change) {
            const bool done = QFile::setPermissions(folder, writableFolder) && change();
            return QFile::setPermissions(folder, readOnlyFolder) && done;
        };
        bool swapped = false;
        bool putBack = false;
        setAtomicWriteStepObserverForTesting([&](const char *reached) {
            if (qstrcmp(reached, "opening") == 0)
                swapped = asOtherProgram([&] {
                    return QFile::rename(path, aside)
                           && ::link(QFile::encodeName(secret).constData(), QFile::encodeName(path).constData()) == 0;
                });
            else if (qstrcmp(reached, "kept") == 0)
                putBack = asOtherProgram([&] {
                    return ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0;
                });
        });
        const auto stopWatching = qScopeGuard([] { setAtomicWriteStepObserverForTesting({}); });
        QVERIFY(QFile::setPermissions(folder, readOnlyFolder));
        QString error;
        bool written = true;
        {
            PermissionsApply permissions;
            if (!permissions.active()) {
                QFile::setPermissions(folder, writableFolder);
                QSKIP("cannot hold this process to folder permissions");
            }
            written = writeOnlyToFile(path, "new", *checked, &error);
        }
        QFile::setPermissions(folder, writableFolder);
        QVERIFY(swapped);
        QVERIFY(!written);
        QVERIFY2(error.contains(QStringLiteral("not the file that was checked")), qPrintable(error));
        QCOMPARE(readBytes(secret), QByteArray("PRIVATE KEY"));
        // The checked file is left as it was, wherever the other program left it.
        QCOMPARE(readBytes(putBack ? path : aside), QByteArray("old"));
        QCOMPARE(entries(unfinishedWritesFolder()), QStringList());
    }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "tst_atomicfile.moc"
