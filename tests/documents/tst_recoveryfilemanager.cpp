// Recovery copies on disk: save, find, delete, the launch sorting and the mapping file.
#include "documents/DocumentFileReader.h"
#include "documents/FileDiskState.h"
#include "documents/PendingProposalStore.h"
#include "documents/RecoveryFileManager.h"
#include "platform/Preferences.h"
#include "StdoutCapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Truncates earlier content. A failing QVERIFY here returns from this helper only; the failure is
// recorded and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = {})
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.flush(); // a later flush would move the date again
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Changes only the modification time, leaving the content as it is; the file is opened because
// setFileTime works on an open file.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// A missing or unreadable file reads as an empty string, so a comparison with expected text fails
// instead of stopping the test.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestRecoveryFileManager : public QObject
{
    Q_OBJECT

    QString folder() const { return *RecoveryFileManager::recoveryDirectory(); }
    QString mappingPath() const { return folder() + QStringLiteral("/recovery_mappings.json"); }
    // Where each store the app keeps of `doc` (and its preferences) lives.
    QMap<QString, QString> storeLocations(const QString &doc, const QString &preferences) const
    {
        // Names each store for the data-driven link tests; "copy" is the path recoveryFileName
        // derives for doc, and the preferences path is passed in because the read test points
        // Preferences at a file of its own.
        return {{QStringLiteral("copy"), *RecoveryFileManager::recoveryFileName(doc)},
                {QStringLiteral("mappings"), mappingPath()},
                {QStringLiteral("states"), folder() + QLatin1Char('/') + RecoveryFileManager::diskStatesFileName},
                {QStringLiteral("untitled"), *RecoveryFileManager::untitledCopyPath()},
                {QStringLiteral("proposals"), folder() + QLatin1Char('/') + PendingProposalStore::storeFileName},
                {QStringLiteral("preferences"), preferences}};
    }

private slots:
    void init()
    {
        QVERIFY(m_docs.isValid());
        // Each test starts with no recovery folder, no loaded mapping state and empty preferences;
        // resetLoadedState makes the next load behave as a fresh run would.
        QDir(folder()).removeRecursively();
        RecoveryFileManager::resetLoadedState();
        Preferences::standard().clear();
    }

    void theFolderLivesInTheApplicationDataFolder()
    {
        // folder() dereferences the optional from recoveryDirectory, which must hold a value; the
        // isDir check shows that asking for it also creates the folder.
        QCOMPARE(folder(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Recovery"));
        QVERIFY(QFileInfo(folder()).isDir());
        const QString name = QFileInfo(*RecoveryFileManager::recoveryFileName(QStringLiteral("/a/b.msd"))).fileName();
        // A copy's name is "recovery_", decimal digits and ".msd".
        QVERIFY2(QRegularExpression(QStringLiteral("^recovery_[0-9]+\\.msd$")).match(name).hasMatch(), qPrintable(name));
        QCOMPARE(*RecoveryFileManager::recoveryFileName(QStringLiteral("/a/b.msd")), folder() + '/' + name);
    }

    // Recovery copies hold unsaved text: 0600 files in 0700 folders, whatever the umask, and
    // a folder left open to others by an earlier run is narrowed.
    void copiesAreTheUsersAlone()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(base));
        // The data folder is opened to 0755 and the umask set to 022 beforehand, so the check
        // below shows that the manager narrows an existing folder and sets file modes itself
        // instead of relying on the umask.
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0755) == 0);
        // umask returns the previous mask, kept so it can be put back after the saves; the mask is
        // process-wide and would otherwise affect later tests.
        const mode_t kept = ::umask(022);
        const QString doc = m_docs.filePath(QStringLiteral("private.msd"));
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("unsaved text"));
        QString error;
        QVERIFY(RecoveryFileManager::saveUntitledCopy(QStringLiteral("untitled text"), &error));
        ::umask(kept);
        const auto modeOf = [](const QString &path) {
            struct stat info {};
            // A failed stat gives 0xffff, which equals no expected mode, so a missing file fails
            // the check.
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? uint(info.st_mode & 07777) : 0xffffu;
        };
        QCOMPARE(modeOf(base), 0700u);
        QCOMPARE(modeOf(folder()), 0700u);
        const QStringList files = QDir(folder()).entryList(QDir::Files);
        QVERIFY(files.size() >= 3); // the copy, the untitled copy, the mapping file
        for (const QString &name : files)
            QVERIFY2(modeOf(folder() + QLatin1Char('/') + name) == 0600u, qPrintable(name));
        RecoveryFileManager::deleteRecoveryFile(doc);
    }

    void saveFindAndDeleteInOneRun()
    {
        const QString doc = m_docs.filePath(QStringLiteral("flow.msd"));
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("first ✓"));
        // A second save of the same document overwrites its one copy: a single .msd file in the
        // folder, holding the second text.
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("second \"edit\" ✓"));
        const QString copy = *RecoveryFileManager::getRecoveryFileURL(doc);
        QCOMPARE(readFile(copy), QStringLiteral("second \"edit\" ✓"));
        QCOMPARE(QDir(folder()).entryList({QStringLiteral("*.msd")}, QDir::Files).size(), 1);

        // The mapping file: pretty-printed, sorted keys, one entry per copy.
        const QByteArray json = [&] { QFile f(mappingPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // A newline followed by four spaces and a quote shows the indented form of the JSON.
        QVERIFY(json.contains("\n    \""));
        QCOMPARE(QJsonDocument::fromJson(json).object().toVariantMap(),
                 (QVariantMap{{QFileInfo(copy).fileName(), doc}}));
        QCOMPARE(RecoveryFileManager::readMappingFile().size(), 1);
        // No file with ".tmp" in its name, hidden ones included, is left in the folder after the
        // mapping is written.
        QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")).isEmpty());

        RecoveryFileManager::deleteRecoveryFile(doc);
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(RecoveryFileManager::readMappingFile().isEmpty());
        // Deleting removes the copy, its mapping-file entry and its entry in the in-memory map.
        QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(doc));
    }

    void loadingKeepsTheNewestOfSeveralCopies()
    {
        const QString doc = m_docs.filePath(QStringLiteral("d.msd"));
        const QDateTime now = QDateTime::currentDateTime();
        // Two copies mapped to the same document, 60 and 10 seconds old, and a third with a
        // capital extension and no mapping.
        const QString older = folder() + QStringLiteral("/recovery_1.msd");
        const QString newer = folder() + QStringLiteral("/recovery_2.msd");
        const QString unmapped = folder() + QStringLiteral("/recovery_3.MSD");
        writeFile(older, "old", now.addSecs(-60));
        writeFile(newer, "new", now.addSecs(-10));
        writeFile(unmapped, "who knows");
        RecoveryFileManager::writeMappingFile({{QStringLiteral("recovery_1.msd"), doc},
                                               {QStringLiteral("recovery_2.msd"), doc}});

        // The load keeps the copy with the newer modification time, deletes the older file and
        // drops its mapping entry.
        RecoveryFileManager::loadRecoveryMappings();
        QCOMPARE(RecoveryFileManager::recoveryFileMap().value(doc), newer);
        QVERIFY(!QFileInfo::exists(older));
        QCOMPARE(RecoveryFileManager::readMappingFile().keys(), QStringList{QStringLiteral("recovery_2.msd")});
        // A copy without a mapping is neither loaded nor deleted.
        QVERIFY(QFileInfo::exists(unmapped));
        QCOMPARE(RecoveryFileManager::recoveryFileMap().size(), 1);
        QCOMPARE(RecoveryFileManager::getRecoveryFileURL(doc), newer);

        // Loading twice only logs.
        writeFile(older, "again", now);
        RecoveryFileManager::loadRecoveryMappings();
        QVERIFY(QFileInfo::exists(older));
    }

    void legacyPreferencesMoveIntoTheMappingFileOnce()
    {
        Preferences &prefs = Preferences::standard();
        // Legacy mappings are preference keys "recovery_mapping_" plus a copy name, each naming a
        // document; only recovery_7.msd has a copy on disk.
        writeFile(folder() + QStringLiteral("/recovery_7.msd"), "seven");
        prefs.setValue(QStringLiteral("recovery_mapping_recovery_7.msd"), m_docs.filePath(QStringLiteral("7.msd")));
        prefs.setValue(QStringLiteral("recovery_mapping_recovery_8.msd"), m_docs.filePath(QStringLiteral("8.msd")));

        // The load migrates the entries whose copy exists into the mapping file and removes their
        // keys; recovery_8's key stays because its copy was missing.
        RecoveryFileManager::loadRecoveryMappings();
        QCOMPARE(RecoveryFileManager::readMappingFile(),
                 (QMap<QString, QString>{{QStringLiteral("recovery_7.msd"), m_docs.filePath(QStringLiteral("7.msd"))}}));
        QVERIFY(!prefs.contains(QStringLiteral("recovery_mapping_recovery_7.msd")));
        QVERIFY(prefs.contains(QStringLiteral("recovery_mapping_recovery_8.msd"))); // no such copy
        QCOMPARE(RecoveryFileManager::recoveryFileMap().value(m_docs.filePath(QStringLiteral("7.msd"))),
                 folder() + QStringLiteral("/recovery_7.msd"));

        // With a mapping file present the keys are left alone.
        writeFile(folder() + QStringLiteral("/recovery_8.msd"), "eight");
        // The mapping file now exists, so migration leaves recovery_8's key alone even though its
        // copy has appeared.
        RecoveryFileManager::migrateLegacyMappings();
        QVERIFY(prefs.contains(QStringLiteral("recovery_mapping_recovery_8.msd")));
    }

    void anUnreadableMappingIsKeptAside()
    {
        // Replacing it with the one entry of the next save would orphan every other copy.
        writeFile(mappingPath(), "{ \"recovery_1.msd\": \"/docs/a.msd\", broken");
        // The save finds the mapping file unreadable, moves it aside as
        // recovery_mappings.json.unreadable- with a suffix and its bytes unchanged, then writes a
        // new mapping holding only this save's entry.
        RecoveryFileManager::saveRecoveryVersion(m_docs.filePath(QStringLiteral("b.msd")), QStringLiteral("b"));
        const QStringList aside = QDir(folder()).entryList({QStringLiteral("recovery_mappings.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(folder() + '/' + aside.first()), QStringLiteral("{ \"recovery_1.msd\": \"/docs/a.msd\", broken"));
        QCOMPARE(RecoveryFileManager::readMappingFile().size(), 1);
    }

    void launchSortsCopiesByAge()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString newerCopy = m_docs.filePath(QStringLiteral("newer-copy.msd"));
        const QString olderCopy = m_docs.filePath(QStringLiteral("older-copy.msd"));
        const QString sameAge = m_docs.filePath(QStringLiteral("same-age.msd"));
        const QString missing = m_docs.filePath(QStringLiteral("missing.msd"));
        const QString skipped = m_docs.filePath(QStringLiteral("skipped.msd"));
        const QString changedSince = m_docs.filePath(QStringLiteral("changed-since.msd"));
        // Each of the six documents gets a copy with the text "unsaved"; the files themselves are
        // written afterwards, with the times each case needs.
        for (const QString &doc : {newerCopy, olderCopy, sameAge, missing, skipped, changedSince})
            RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("unsaved"));
        // newerCopy's file is 100 seconds older than its copy, so its copy is offered for restore.
        writeFile(newerCopy, "disk", now.addSecs(-100));
        // Not newer and holding the file's own text: nothing unsaved, the copy goes.
        writeFile(olderCopy, "unsaved", now.addSecs(100));
        // sameAge's file holds the copy's text, and the copy's time is set to the same moment
        // below; a copy not newer is discarded.
        writeFile(sameAge, "unsaved", now);
        // Not newer, but with text never saved (the file was changed elsewhere): it stays.
        writeFile(changedSince, "changed elsewhere", now.addSecs(100));
        setModified(*RecoveryFileManager::getRecoveryFileURL(sameAge), now);
        // skipped's path is passed to the launch as one to leave alone: its copy is kept and not
        // offered.
        writeFile(skipped, "disk", now.addSecs(100));
        // Copy paths are taken before the launch, because it deletes some copies and drops them
        // from the map.
        const QMap<QString, QString> copies = RecoveryFileManager::recoveryFileMap();

        const QMap<QString, QString> restore = RecoveryFileManager::processRecoveryFilesOnLaunch({skipped});
        // The result is ordered by document path, so changed-since comes before newer-copy;
        // missing, whose document was never written, keeps its copy but is not offered.
        QCOMPARE(restore.keys(), (QStringList{changedSince, newerCopy}));
        QCOMPARE(restore.value(newerCopy), copies.value(newerCopy));
        QVERIFY(QFileInfo::exists(copies.value(changedSince)));
        QVERIFY(!QFileInfo::exists(copies.value(olderCopy)));
        QVERIFY(!QFileInfo::exists(copies.value(sameAge)));
        QVERIFY(QFileInfo::exists(copies.value(missing)));
        QVERIFY(QFileInfo::exists(copies.value(skipped)));
        // Four entries remain: changedSince, newerCopy, missing and skipped; olderCopy's and
        // sameAge's were removed with their copies.
        QCOMPARE(RecoveryFileManager::readMappingFile().size(), 4);
    }

    void isRecoveryNewer()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString copy = m_docs.filePath(QStringLiteral("copy.msd"));
        const QString doc = m_docs.filePath(QStringLiteral("doc.msd"));
        QVERIFY(!RecoveryFileManager::isRecoveryNewer(copy, doc)); // no copy
        writeFile(copy, "c", now);
        // With a copy and no document the copy counts as newer; with equal times it does not, so
        // the copy must be strictly newer; a document one second older makes it newer again.
        QVERIFY(RecoveryFileManager::isRecoveryNewer(copy, doc)); // no document
        writeFile(doc, "d", now);
        QVERIFY(!RecoveryFileManager::isRecoveryNewer(copy, doc));
        setModified(doc, now.addSecs(-1));
        QVERIFY(RecoveryFileManager::isRecoveryNewer(copy, doc));
    }

    void deleteFindsThisRunsCopyWithoutAMapEntry()
    {
        const QString doc = m_docs.filePath(QStringLiteral("e.msd"));
        // The copy is written straight to the name derived from the path, not saved through the
        // manager, so no map entry exists; deleting still finds it by that name.
        const QString copy = *RecoveryFileManager::recoveryFileName(doc);
        writeFile(copy, "orphan");
        RecoveryFileManager::deleteRecoveryFile(doc);
        QVERIFY(!QFileInfo::exists(copy));
    }

    void aCopyKeepsItsNameInEveryRunAndOlderNamesAreFound()
    {
        // The name comes from the path alone (SHA-256), not from a per-run seed.
        const QString doc = m_docs.filePath(QStringLiteral("stable.msd"));
        // The first eight bytes of the digest, read big-endian as an unsigned 64-bit number, give
        // the decimal digits of the name.
        const QByteArray digest = QCryptographicHash::hash(doc.toUtf8(), QCryptographicHash::Sha256);
        QCOMPARE(QFileInfo(*RecoveryFileManager::recoveryFileName(doc)).fileName(),
                 QStringLiteral("recovery_%1.msd").arg(qFromBigEndian<quint64>(digest.constData())));

        // A copy an earlier version named another way is known only through the mapping file.
        const QString old = folder() + QStringLiteral("/recovery_12345.msd");
        writeFile(old, "older text");
        RecoveryFileManager::writeMappingFile({{QStringLiteral("recovery_12345.msd"), doc}});
        // Loading takes the old-named copy from the mapping file as the document's copy.
        RecoveryFileManager::loadRecoveryMappings();
        QCOMPARE(*RecoveryFileManager::getRecoveryFileURL(doc), old);

        // A newer text replaces it: one copy, under the stable name.
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("newer text"));
        QVERIFY(!QFileInfo::exists(old));
        QCOMPARE(readFile(*RecoveryFileManager::getRecoveryFileURL(doc)), QStringLiteral("newer text"));
        QCOMPARE(RecoveryFileManager::readMappingFile().keys(),
                 QStringList{QFileInfo(*RecoveryFileManager::recoveryFileName(doc)).fileName()});

        // Deleting finds an old-named copy the in-memory map does not know.
        const QString older = folder() + QStringLiteral("/recovery_777.msd");
        writeFile(older, "even older");
        QMap<QString, QString> mappings = RecoveryFileManager::readMappingFile();
        mappings.insert(QStringLiteral("recovery_777.msd"), doc);
        RecoveryFileManager::writeMappingFile(mappings);
        // After the reset the in-memory map no longer knows recovery_777; deleting reads the
        // mapping file and removes every copy mapped to the document, old name and stable name
        // alike.
        RecoveryFileManager::resetLoadedState();
        RecoveryFileManager::deleteRecoveryFile(doc);
        QVERIFY(!QFileInfo::exists(older));
        QVERIFY(!QFileInfo::exists(*RecoveryFileManager::recoveryFileName(doc)));
        QVERIFY(RecoveryFileManager::readMappingFile().isEmpty());
    }

    // A copy too large to read back (an earlier version wrote such copies) restores nothing: the
    // launch moves it aside, whole, under a name no copy has, and says so, naming the document
    // and where the copy is kept; neither the first edit of its document nor its save deletes
    // it, and the new text is kept as usual.
    void aCopyTooLargeToReadBackIsKeptAside_data()
    {
        QTest::addColumn<bool>("olderName");
        QTest::addColumn<bool>("saved");
        QTest::newRow("at its name, then an edit") << false << false;
        QTest::newRow("at its name, then a save") << false << true;
        QTest::newRow("under an older name, then an edit") << true << false;
    }
    void aCopyTooLargeToReadBackIsKeptAside()
    {
        QFETCH(bool, olderName);
        QFETCH(bool, saved);
        const QString doc = m_docs.filePath(QStringLiteral("huge.msd"));
        writeFile(doc, "sequenceDiagram\n");
        const QString copy = olderName ? folder() + QStringLiteral("/recovery_4242.msd")
                                       : *RecoveryFileManager::recoveryFileName(doc);
        // The run of 'x' alone is maximumBytes long, so with the header and newline the copy is
        // larger than a document the app reads.
        const QByteArray huge = "sequenceDiagram\n%% " + QByteArray(DocumentFileReader::maximumBytes, 'x') + "\n";
        // The copy is dated a minute ahead, newer than its document, so age alone would restore
        // it.
        writeFile(copy, huge, QDateTime::currentDateTime().addSecs(60));
        RecoveryFileManager::writeMappingFile({{QFileInfo(copy).fileName(), doc}});
        // Earlier notices are drained so that the count below covers this load only.
        RecoveryFileManager::takeUnrestoredNotices();
        RecoveryFileManager::loadRecoveryMappings();
        // Right after the load the copy already counts as no copy of the document.
        QVERIFY(!RecoveryFileManager::hasRecoveryCopy(doc));
        QVERIFY(RecoveryFileManager::processRecoveryFilesOnLaunch({}).isEmpty());
        QVERIFY(!QFileInfo::exists(copy));
        // The copy is kept aside under its own name followed by ".too-large-" and a suffix.
        const QStringList keptAside = QDir(folder()).entryList({QFileInfo(copy).fileName() + QStringLiteral(".too-large-*")}, QDir::Files);
        QCOMPARE(keptAside.size(), 1);
        const QStringList told = RecoveryFileManager::takeUnrestoredNotices();
        QCOMPARE(told.size(), 1);
        // The notice names the document by file name in curly quotes and gives the full path of
        // the file kept aside.
        QVERIFY2(told.first().startsWith(QStringLiteral("The unsaved text of “huge.msd” was not restored: its recovery copy is too large"))
                     && told.first().contains(folder() + QLatin1Char('/') + keptAside.first()),
                 qPrintable(told.first()));

        if (saved) {
            RecoveryFileManager::deleteRecoveryFile(doc);
        } else {
            QString error;
            QVERIFY2(RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("the first edit"), &error), qPrintable(error));
            QCOMPARE(*RecoveryFileManager::readRecoveryText(doc), QStringLiteral("the first edit"));
        }
        const QStringList aside = QDir(folder()).entryList({QFileInfo(copy).fileName() + QStringLiteral(".too-large-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // In every row the kept file is still there, at the full size of the copy.
        QCOMPARE(QFileInfo(folder() + QLatin1Char('/') + aside.first()).size(), qint64(huge.size()));
        // Aside, it is no copy: the next start takes nothing from it.
        RecoveryFileManager::resetLoadedState();
        // After a reset and load the kept file is not taken: a save leaves no map entry, while an
        // edit's new copy reads back as that edit.
        RecoveryFileManager::loadRecoveryMappings();
        if (saved)
            QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(doc));
        else
            QCOMPARE(*RecoveryFileManager::readRecoveryText(doc), QStringLiteral("the first edit"));
    }

    // The untitled document's copy that restores nothing (too large to read back, or not UTF-8)
    // is not destroyed: the start moves it aside, whole, and says so, naming where it is kept;
    // one the run finds at its place is moved aside before a key's copy or an emptying would
    // take its place.
    void anUntitledCopyThatRestoresNothingIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("emptied");
        // The large copy is 5,000,000 bytes beyond maximumBytes; the other ends in a lone 0xe9
        // byte, which is not valid UTF-8.
        const QByteArray huge = "sequenceDiagram\n%% " + QByteArray(DocumentFileReader::maximumBytes + 5000000, 'x') + "\n";
        const QByteArray latin1 = "sequenceDiagram\nAlice->>Bob: pay\xe9\n";
        // Only rows run at the start check the notice text; in the others the copy is first met by
        // a read, then by a key's save or by an emptying.
        QTest::newRow("25 MB, at the start, then a key") << huge << "too-large" << "its recovery copy is too large to read back" << true << false;
        QTest::newRow("not UTF-8, at the start, then a key") << latin1 << "not-utf8" << "its recovery copy is not UTF-8 text" << true << false;
        QTest::newRow("25 MB, found by a key") << huge << "too-large" << "" << false << false;
        QTest::newRow("not UTF-8, found by a key") << latin1 << "not-utf8" << "" << false << false;
        QTest::newRow("not UTF-8, found by an emptying") << latin1 << "not-utf8" << "" << false << true;
    }
    void anUntitledCopyThatRestoresNothingIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, told);
        QFETCH(bool, atStart);
        QFETCH(bool, emptied);
        const QString copy = *RecoveryFileManager::untitledCopyPath();
        writeFile(copy, bytes);
        RecoveryFileManager::takeUnrestoredNotices();
        if (atStart) {
            // At the start the unreadable untitled copy is moved aside and one notice is left.
            RecoveryFileManager::loadRecoveryMappings();
            QVERIFY(!QFileInfo::exists(copy));
            const QStringList notices = RecoveryFileManager::takeUnrestoredNotices();
            QCOMPARE(notices.size(), 1);
            // The untitled copy is kept aside under untitledCopyName, a dot, the row's kind and a
            // dash with a suffix.
            const QStringList aside = QDir(folder()).entryList({RecoveryFileManager::untitledCopyName + QLatin1Char('.') + kind + QStringLiteral("-*")}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            QVERIFY2(notices.first().startsWith(QStringLiteral("The unsaved text of the untitled document was not restored: ") + told)
                         && notices.first().contains(folder() + QLatin1Char('/') + aside.first()),
                     qPrintable(notices.first()));
            QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
        } else {
            QString error;
            // A copy found later reads as nothing and the reason is given in error.
            QCOMPARE(RecoveryFileManager::readUntitledCopy(&error), std::nullopt);
            QVERIFY(!error.isEmpty());
        }
        if (emptied) {
            // Emptying the untitled copy must move the unreadable file aside before removing what
            // is at its place.
            RecoveryFileManager::deleteUntitledCopy();
            QVERIFY(!QFileInfo::exists(copy));
        } else {
            QString error;
            // A key's save writes the new text; the unreadable copy has been moved aside first,
            // not overwritten.
            QVERIFY2(RecoveryFileManager::saveUntitledCopy(QStringLiteral("a"), &error), qPrintable(error));
            QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(QStringLiteral("a")));
        }
        const QStringList aside = QDir(folder()).entryList({RecoveryFileManager::untitledCopyName + QLatin1Char('.') + kind + QStringLiteral("-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder() + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The file kept aside holds exactly the bytes that were written.
        QCOMPARE(kept.readAll(), bytes);
    }

    // A tampered mapping file names files outside the folder: they are never touched through it,
    // and the entries are logged and left out.
    void aMappingNamingFilesOutsideTheFolderIsIgnored()
    {
        const QString doc = m_docs.filePath(QStringLiteral("target.msd"));
        writeFile(doc, "saved");
        // The canonical path of the recovery folder's parent, the application data folder, where
        // two of the files outside are placed.
        const QString outside = QFileInfo(folder() + QStringLiteral("/..")).canonicalFilePath();
        // Two files sit beside the recovery folder, reachable through "../", and two are absolute
        // paths among the documents.
        const QStringList victims{outside + QStringLiteral("/victim.txt"), outside + QStringLiteral("/victim.msd"),
                                  m_docs.filePath(QStringLiteral("absolute.msd")), m_docs.filePath(QStringLiteral("absolute.txt"))};
        for (const QString &victim : victims)
            writeFile(victim, "not the recovery folder's");
        const auto tamper = [&] {
            // Six keys that name no file in the recovery folder: parent-relative names, one
            // through "sub/..", absolute paths and "..".
            QJsonObject object{{QStringLiteral("../victim.txt"), doc},
                               {QStringLiteral("../victim.msd"), doc},
                               {QStringLiteral("sub/../../victim.msd"), doc},
                               {victims[2], doc},
                               {victims[3], doc},
                               {QStringLiteral(".."), doc}};
            QFile file(mappingPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(object).toJson());
        };

        tamper();
        StdoutCapture log;
        RecoveryFileManager::loadRecoveryMappings();
        // After the load none of these entries is returned from the mapping file.
        QVERIFY(RecoveryFileManager::readMappingFile().isEmpty());
        // The save rewrites the mapping with only this document's stable-named entry; the log
        // names each ignored entry.
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("typed"));
        const QString said = log.text();
        QVERIFY2(said.contains(QStringLiteral("Ignored a recovery mapping that names no copy in the recovery folder: ../victim.txt")),
                 qPrintable(said));
        QVERIFY(said.contains(victims[2]));
        for (const QString &victim : victims)
            QVERIFY2(QFileInfo::exists(victim), qPrintable(victim));
        QCOMPARE(RecoveryFileManager::readMappingFile().keys(),
                 QStringList{QFileInfo(*RecoveryFileManager::recoveryFileName(doc)).fileName()});

        // The mapping is written again before deleting, to check that the delete also leaves every
        // file it names untouched.
        tamper();
        RecoveryFileManager::deleteRecoveryFile(doc);
        for (const QString &victim : victims)
            QCOMPARE(readFile(victim), QStringLiteral("not the recovery folder's"));
        QVERIFY(!QFileInfo::exists(*RecoveryFileManager::recoveryFileName(doc)));
    }

    // The stores are outside input too: a link found where one is kept (put there by another
    // program, or by a home folder restored from elsewhere) is replaced, never written through,
    // and the file it led to keeps its text and its rights.
    void noStoreIsWrittenThroughALink_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("recovery copy") << "copy";
        QTest::newRow("mapping file") << "mappings";
        QTest::newRow("disk states") << "states";
        QTest::newRow("untitled copy") << "untitled";
        QTest::newRow("proposals under review") << "proposals";
        QTest::newRow("preferences") << "preferences";
    }
    void noStoreIsWrittenThroughALink()
    {
        QFETCH(QString, store);
        const QString doc = m_docs.filePath(QStringLiteral("typed.msd"));
        writeFile(doc, "on disk");
        // The standard preferences file is used as the preferences store here.
        const QMap<QString, QString> locations = storeLocations(doc, Preferences::standard().filePath());
        const QString location = locations.value(store);
        const QString victim = m_docs.filePath(QStringLiteral("victim.txt"));
        writeFile(victim, "{\"the victim's\": \"own\"}");
        // The file the link leads to is set to 0644, so that a write through the link changing its
        // rights would show.
        QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0644) == 0);
        QVERIFY(QDir().mkpath(QFileInfo(location).path()));
        QFile::remove(location);
        // Whatever was at the store's place is removed and a symbolic link to the victim file is
        // put there.
        QVERIFY(QFile::link(victim, location));

        StdoutCapture log;
        if (store == QLatin1String("untitled")) {
            QVERIFY(RecoveryFileManager::saveUntitledCopy(QStringLiteral("typed")));
        } else if (store == QLatin1String("proposals")) {
            PendingProposalStore::keepUntitled(PendingProposalStore::Entry{QStringLiteral("own"), QStringLiteral("proposed"),
                                                                           QStringLiteral("proposed"), std::nullopt});
        } else if (store == QLatin1String("preferences")) {
            Preferences::standard().setValue(QStringLiteral("someSetting"), QStringLiteral("typed"));
        } else {
            // Recording the disk state first gives the copy a base state to keep, which the
            // disk-states store then holds; it is forgotten afterwards so the state does not carry
            // into later tests.
            KnownDiskStates::recordCurrent(doc);
            QVERIFY(RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("typed")));
            KnownDiskStates::forget(doc);
        }
        const QString said = log.text();

        QCOMPARE(readFile(victim), QStringLiteral("{\"the victim's\": \"own\"}"));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(victim).constData(), &info) == 0);
        QCOMPARE(uint(info.st_mode & 07777), 0644u);
        // lstat looks at the place itself, not at what a link leads to: it must now be a regular
        // file with mode 0600.
        QVERIFY(::lstat(QFile::encodeName(location).constData(), &info) == 0);
        QVERIFY2(S_ISREG(info.st_mode), qPrintable(location));
        QCOMPARE(uint(info.st_mode & 07777), 0600u);
        // The text each store's fresh file must contain after the write.
        const QMap<QString, QString> held{{QStringLiteral("copy"), QStringLiteral("typed")},
                                          {QStringLiteral("mappings"), doc},
                                          {QStringLiteral("states"), doc},
                                          {QStringLiteral("untitled"), QStringLiteral("typed")},
                                          {QStringLiteral("proposals"), QStringLiteral("proposed")},
                                          {QStringLiteral("preferences"), QStringLiteral("someSetting")}};
        QVERIFY2(readFile(location).contains(held.value(store)), qPrintable(readFile(location)));
        QVERIFY2(said.contains(QStringLiteral("Replaced a link found at ") + location), qPrintable(said));

        // Clears the proposal, the untitled copy and the document's copy so that later tests start
        // without them.
        PendingProposalStore::keepUntitled(std::nullopt);
        RecoveryFileManager::deleteUntitledCopy();
        RecoveryFileManager::deleteRecoveryFile(doc);
    }

    // Nor is a store read through a link put in its place, nor from a pipe: each store is read
    // as it is written, from the file at its own place, and what a link there leads to (however
    // well it reads as that store) is never taken for the user's text or settings.
    void noStoreIsReadThroughALink_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<bool>("pipe"); // a pipe at the store's place instead of a link
        QTest::newRow("recovery copy") << "copy" << false;
        QTest::newRow("recovery copy, a pipe") << "copy" << true;
        QTest::newRow("mapping file") << "mappings" << false;
        QTest::newRow("disk states") << "states" << false;
        QTest::newRow("untitled copy") << "untitled" << false;
        QTest::newRow("untitled copy, a pipe") << "untitled" << true;
        QTest::newRow("proposals under review") << "proposals" << false;
        QTest::newRow("preferences") << "preferences" << false;
    }
    void noStoreIsReadThroughALink()
    {
        QFETCH(QString, store);
        QFETCH(bool, pipe);
        const QString doc = m_docs.filePath(QStringLiteral("shown.msd"));
        writeFile(doc, "on disk");
        const QString copyName = QFileInfo(*RecoveryFileManager::recoveryFileName(doc)).fileName();
        // A preferences file of the test's own, in the recovery folder, so
        // Preferences(preferences) reads the link put at that place instead of the standard file.
        const QString preferences = folder() + QStringLiteral("/preferences.json");
        const QMap<QString, QString> locations = storeLocations(doc, preferences);
        // What the file a link leads to holds: a store's own form, naming the secret.
        const QString stateJson = QString::fromUtf8(QJsonDocument(FileDiskState::capture(doc)->toJson()).toJson(QJsonDocument::Compact));
        const QMap<QString, QString> forms{
            {QStringLiteral("copy"), QStringLiteral("the secret")},
            {QStringLiteral("mappings"), QStringLiteral("{\"%1\": \"%2\"}").arg(copyName, doc)},
            {QStringLiteral("states"), QStringLiteral("{\"%1\": %2}").arg(doc, stateJson)},
            {QStringLiteral("untitled"), QStringLiteral("the secret")},
            {QStringLiteral("proposals"), QStringLiteral("{\"%1\": {\"before\": \"own\", \"proposed\": \"the secret\"}}")
                                              .arg(PendingProposalStore::untitledKey)},
            {QStringLiteral("preferences"), QStringLiteral("{\"someSetting\": \"the secret\"}")}};
        const QString location = locations.value(store);
        const QString secret = m_docs.filePath(QStringLiteral("secret.txt"));
        writeFile(secret, forms.value(store).toUtf8());
        QFile::remove(location);
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(location).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(secret, location));
        if (store == QLatin1String("mappings"))
            writeFile(folder() + QLatin1Char('/') + copyName, "a copy");

        StdoutCapture log;
        QString taken;
        if (store == QLatin1String("copy")) {
            QString reason;
            taken = RecoveryFileManager::readRecoveryText(doc, &reason).value_or(QString());
            // Refusing a copy leaves its reason.
            QVERIFY2(!reason.isEmpty(), "a refused copy is said");
        } else if (store == QLatin1String("mappings")) {
            taken = RecoveryFileManager::readMappingFile().value(copyName);
        } else if (store == QLatin1String("states")) {
            taken = RecoveryFileManager::baseDiskState(doc) ? QStringLiteral("the secret") : QString();
        } else if (store == QLatin1String("untitled")) {
            taken = RecoveryFileManager::readUntitledCopy().value_or(QString());
        } else if (store == QLatin1String("proposals")) {
            const std::optional<PendingProposalStore::Entry> entry = PendingProposalStore::untitled();
            taken = entry ? entry->proposed : QString();
        } else {
            taken = Preferences(preferences).stringValue(QStringLiteral("someSetting"));
        }
        // Ends the capture before checking, so the read's log is not mixed with later output.
        log.finish();
        QVERIFY2(taken.isEmpty(), qPrintable(taken));
        // The file the link leads to keeps its text.
        QCOMPARE(readFile(secret), forms.value(store));
        QFile::remove(location);
        // Cleanup also removes the preferences file with ".unreadable" appended, if it exists.
        QFile::remove(preferences + QStringLiteral(".unreadable"));
        RecoveryFileManager::deleteRecoveryFile(doc);
    }

    // A stored proposal is held to the size of a file the app opens, as a page's is when it
    // comes: one larger in any of its texts is not brought back (an Accept would write it).
    void aStoredProposalLargerThanADocumentIsLeftOut()
    {
        // Each é takes two bytes in UTF-8, so the text is larger in bytes than maximumBytes.
        const QString huge(DocumentFileReader::maximumBytes / 2 + 1, QChar(0x00e9)); // one byte over, in UTF-8
        const QJsonObject fits{{QStringLiteral("before"), QStringLiteral("own")}, {QStringLiteral("proposed"), QStringLiteral("fits")}};
        QJsonObject entries{{m_docs.filePath(QStringLiteral("fits.msd")), fits}};
        // Three extra entries, each with one field replaced by the large text, including
        // "reviewed", which the fitting entry does not have.
        for (const QString field : {QStringLiteral("before"), QStringLiteral("proposed"), QStringLiteral("reviewed")}) {
            QJsonObject entry = fits;
            entry.insert(field, huge);
            entries.insert(m_docs.filePath(field + QStringLiteral(".msd")), entry);
        }
        writeFile(folder() + QLatin1Char('/') + PendingProposalStore::storeFileName, QJsonDocument(entries).toJson());
        StdoutCapture log;
        const QHash<QString, PendingProposalStore::Entry> loaded = PendingProposalStore::load();
        const QByteArray said = log.finish();
        QCOMPARE(loaded.keys(), QStringList{m_docs.filePath(QStringLiteral("fits.msd"))});
        QCOMPARE(loaded.value(m_docs.filePath(QStringLiteral("fits.msd"))).proposed, QStringLiteral("fits"));
        // Each entry left out is logged once: three in all.
        QCOMPARE(said.count("Left out a stored proposal"), 3);
        // An empty store is kept, so no proposal stays for later tests.
        PendingProposalStore::keep({});
    }

    // The recovery folder itself a link to a folder elsewhere: the rights of that folder are not
    // the application's to change.
    void aLinkedRecoveryFolderKeepsItsRights()
    {
        const QString elsewhere = m_docs.filePath(QStringLiteral("shared-folder"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        const QString recovery = folder();
        QVERIFY(QDir(recovery).removeRecursively());
        // The recovery folder is replaced by a symbolic link to a 0755 folder among the documents.
        QVERIFY(QFile::link(elsewhere, recovery));
        // Saving through the linked folder still succeeds.
        QVERIFY(RecoveryFileManager::saveRecoveryVersion(m_docs.filePath(QStringLiteral("a.msd")), QStringLiteral("typed")));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(elsewhere).constData(), &info) == 0);
        // The folder reached through the link keeps 0755, unlike the recovery folder itself, which
        // is narrowed to 0700.
        QCOMPARE(uint(info.st_mode & 07777), 0755u);
        // Removes only the link, not the folder it leads to.
        QVERIFY(QFile::remove(recovery));
    }

    // A mapping's document is a file the user typed into, whatever its name: an absolute, plain
    // path to a regular file (a link leading to one) outside the application's own folders. Any
    // other entry is dropped; its copy stays where it is. A link among the copies is none of them.
    void aMappingNamingNoDocumentIsDropped()
    {
        const QString notes = m_docs.filePath(QStringLiteral("notes"));
        writeFile(notes, "@startuml\n@enduml");
        const QString flow = m_docs.filePath(QStringLiteral("flow.puml"));
        writeFile(flow, "@startuml\n@enduml");
        const QString kept = m_docs.filePath(QStringLiteral("kept.msd"));
        writeFile(kept, "saved");
        const QString gone = m_docs.filePath(QStringLiteral("gone.wsd"));
        const QString linked = m_docs.filePath(QStringLiteral("linked.msd"));
        QVERIFY(QFile::link(notes, linked));
        QVERIFY(QDir(m_docs.path()).mkdir(QStringLiteral("folder.msd")));
        const QString dangling = m_docs.filePath(QStringLiteral("dangling.msd"));
        QVERIFY(QFile::link(m_docs.filePath(QStringLiteral("nowhere")), dangling));
        // The application's own stores are never a document, reached directly or through a link.
        const QString store = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/a-store.json");
        writeFile(store, "{}");
        const QString intoStores = m_docs.filePath(QStringLiteral("stores.msd"));
        QVERIFY(QFile::link(mappingPath(), intoStores));
        const QString viaLinkedFolder = m_docs.filePath(QStringLiteral("data-link"));
        QVERIFY(QFile::link(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), viaLinkedFolder));
        // Kept: notes with no extension, flow.puml, kept, gone (absent but absolute and plain) and
        // the link leading to notes. Dropped: the relative path, the one through "..", a folder, a
        // dangling link, a store in the config folder, a link into the stores and a path through a
        // linked data folder.
        const QMap<QString, QString> mappings{
            {QStringLiteral("recovery_01.msd"), notes},
            {QStringLiteral("recovery_02.msd"), QStringLiteral("relative/a.msd")},
            {QStringLiteral("recovery_03.msd"), m_docs.path() + QStringLiteral("/sub/../a.msd")},
            {QStringLiteral("recovery_04.msd"), linked},
            {QStringLiteral("recovery_05.msd"), m_docs.filePath(QStringLiteral("folder.msd"))},
            {QStringLiteral("recovery_06.msd"), kept},
            {QStringLiteral("recovery_07.msd"), gone},
            {QStringLiteral("recovery_08.msd"), m_docs.filePath(QStringLiteral("other.msd"))},
            {QStringLiteral("recovery_09.msd"), flow},
            {QStringLiteral("recovery_10.msd"), dangling},
            {QStringLiteral("recovery_11.msd"), store},
            {QStringLiteral("recovery_12.msd"), intoStores},
            {QStringLiteral("recovery_13.msd"), viaLinkedFolder + QStringLiteral("/Recovery/gone.msd")}};
        for (auto it = mappings.cbegin(); it != mappings.cend(); ++it)
            if (it.key() != QLatin1String("recovery_08.msd"))
                writeFile(folder() + QLatin1Char('/') + it.key(), "unsaved");
        // recovery_08.msd is made a symbolic link instead of a file, so its entry is ignored as a
        // link among the copies.
        QVERIFY(QFile::link(notes, folder() + QStringLiteral("/recovery_08.msd")));
        QVERIFY(RecoveryFileManager::writeMappingFile(mappings));

        StdoutCapture log;
        RecoveryFileManager::loadRecoveryMappings();
        const QString said = log.text();
        QStringList expected{notes, linked, kept, gone, flow};
        // Sorted because the map's keys come back in sorted order.
        expected.sort();
        QCOMPARE(RecoveryFileManager::recoveryFileMap().keys(), expected);
        QVERIFY2(said.contains(QStringLiteral("Dropped a recovery mapping that names no document: recovery_11.msd -> ")
                               + store),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Ignored a link among the recovery copies: recovery_08.msd")), qPrintable(said));
        // The next write of the mapping file leaves the dropped entries out; their copies stay.
        RecoveryFileManager::saveRecoveryVersion(kept, QStringLiteral("typed"));
        QVERIFY(!RecoveryFileManager::readMappingFile().values().contains(store));
        QVERIFY(QFileInfo::exists(folder() + QStringLiteral("/recovery_11.msd")));
        // The store lies in the config folder, outside m_docs, so it is removed here.
        QFile::remove(store);
    }

    void aCopyRemembersTheDiskStateItWasBasedOn()
    {
        const QString doc = m_docs.filePath(QStringLiteral("based.msd"));
        writeFile(doc, "on disk");
        // The disk state is recorded before the save, so the copy keeps it as its base.
        KnownDiskStates::recordCurrent(doc);
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("unsaved"));
        QCOMPARE(RecoveryFileManager::baseDiskState(doc), KnownDiskStates::recorded(doc));
        // The mapping file keeps its form: file name to document path, as earlier stores have it.
        QCOMPARE(RecoveryFileManager::readMappingFile().values(), QStringList{doc});
        // A later run: the base comes from the folder, not from memory.
        KnownDiskStates::forget(doc);
        // With the state forgotten in memory and the load state reset, the base can only come from
        // the recovery folder; its hash matches the file's current content.
        RecoveryFileManager::resetLoadedState();
        RecoveryFileManager::loadRecoveryMappings();
        QVERIFY(RecoveryFileManager::baseDiskState(doc));
        QCOMPARE(RecoveryFileManager::baseDiskState(doc)->sha256, FileDiskState::capture(doc)->sha256);
        // A copy written without a known base forgets the earlier one; deleting forgets it too.
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("unsaved, later"));
        QVERIFY(!RecoveryFileManager::baseDiskState(doc));
        KnownDiskStates::recordCurrent(doc);
        RecoveryFileManager::saveRecoveryVersion(doc, QStringLiteral("unsaved, later still"));
        QVERIFY(RecoveryFileManager::baseDiskState(doc));
        RecoveryFileManager::deleteRecoveryFile(doc);
        QVERIFY(!RecoveryFileManager::baseDiskState(doc));
        KnownDiskStates::forget(doc);
    }

    void copiesHoldingTheTextOnDiskAreDiscarded()
    {
        // Edits undone back to the saved text before a crash: the copy is newer than the file
        // but holds its text. It holds nothing unsaved and goes; a copy with other text stays.
        const QDateTime now = QDateTime::currentDateTime();
        const QString undone = m_docs.filePath(QStringLiteral("undone.msd"));
        const QString edited = m_docs.filePath(QStringLiteral("edited.msd"));
        // Both files hold "saved text" and are 100 seconds old, so each copy is newer than its
        // file.
        writeFile(undone, "saved text", now.addSecs(-100));
        writeFile(edited, "saved text", now.addSecs(-100));
        RecoveryFileManager::saveRecoveryVersion(undone, QStringLiteral("saved text"));
        RecoveryFileManager::saveRecoveryVersion(edited, QStringLiteral("saved text and more"));
        const QMap<QString, QString> copies = RecoveryFileManager::recoveryFileMap();
        // Only edited is offered; undone's copy, newer but holding the file's text, is deleted.
        QCOMPARE(RecoveryFileManager::processRecoveryFilesOnLaunch({}).keys(), QStringList{edited});
        QVERIFY(!QFileInfo::exists(copies.value(undone)));

        RecoveryFileManager::saveRecoveryVersion(undone, QStringLiteral("saved text"));
        // The count of copies discarded for holding the file's text: undone's saved again, while
        // edited's copy and mapping stay.
        QCOMPARE(RecoveryFileManager::discardCopiesMatchingDisk(), 1);
        QVERIFY(!RecoveryFileManager::recoveryFileMap().contains(undone));
        QVERIFY(!QFileInfo::exists(copies.value(undone)));
        QVERIFY(QFileInfo::exists(copies.value(edited)));
        QCOMPARE(RecoveryFileManager::readMappingFile().values(), QStringList{edited});
    }

private:
    QTemporaryDir m_docs;
};

QTEST_GUILESS_MAIN(TestRecoveryFileManager)
#include "tst_recoveryfilemanager.moc"

