// The desktop's shared recent documents list in a temporary data folder: what this application
// registers, what it takes away again, and that other applications' entries and a list that
// cannot be read are left alone.

#include "ShellWords.h"
#include "platform/DesktopRecentDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtDebug>

namespace {

struct Registration
{
    QString exec;
    int count = 0;
};

struct Entry
{
    QString mimeType;
    QMap<QString, Registration> applications; // by name
};

// The list as the desktops read it: every bookmark's file, in file order.
QList<QPair<QString, Entry>> readList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QPair<QString, Entry>> entries;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("bookmark"))
            entries.append({QUrl(attributes.value(QStringLiteral("href")).toString()).toLocalFile(), Entry{}});
        else if (xml.name() == QLatin1String("mime-type") && !entries.isEmpty())
            entries.last().second.mimeType = attributes.value(QStringLiteral("type")).toString();
        else if (xml.name() == QLatin1String("application") && !entries.isEmpty())
            entries.last().second.applications.insert(attributes.value(QStringLiteral("name")).toString(),
                                                      {attributes.value(QStringLiteral("exec")).toString(),
                                                       attributes.value(QStringLiteral("count")).toInt()});
    }
    if (xml.hasError())
        qWarning() << "unreadable list:" << xml.errorString();
    return xml.hasError() ? QList<QPair<QString, Entry>>() : entries;
}

QMap<QString, Entry> byPath(const QList<QPair<QString, Entry>> &entries)
{
    QMap<QString, Entry> map;
    for (const auto &[href, entry] : entries)
        map.insert(href, entry);
    return map;
}

QString uri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Another application's list: a document of its own and one it shares with this application.
QByteArray otherApplicationsList(const QString &sharedPath)
{
    QFile fixture(QStringLiteral(ORVINTA_FIXTURES "/recently-used-other-application.xbel"));
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    return fixture.readAll().replace("@SHARED@", uri(sharedPath).toUtf8());
}

} // namespace

class TestDesktopRecentDocuments : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString listPath() const { return m_dir.filePath(QStringLiteral("data/recently-used.xbel")); }
    DesktopRecentDocuments list() const
    {
        return DesktopRecentDocuments(listPath(), QStringLiteral("orvinta"), QStringLiteral("/opt/my apps/orvinta"));
    }
    void write(const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(listPath()).absolutePath()));
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void init()
    {
        QFile::remove(listPath());
    }

    void theDefaultListIsInTheUsersDataFolder()
    {
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
        QCOMPARE(DesktopRecentDocuments::defaultFilePath(), m_dir.filePath(QStringLiteral("xdg/recently-used.xbel")));
    }

    void aNewListHoldsEachDocumentOnceWithItsTypeAndOpeningCommand()
    {
        QVERIFY(!QFileInfo::exists(QFileInfo(listPath()).absolutePath())); // made when needed
        DesktopRecentDocuments documents = list();
        const QString diagram = QStringLiteral("/home/u/Flow & Co.msd");
        const QString text = QStringLiteral("/home/u/ünïcode notes.txt");
        const QList<DesktopRecentDocuments::Document> both{{diagram, QStringLiteral("application/x-orvinta-msd")},
                                                           {text, QStringLiteral("text/plain")}};
        QCOMPARE(documents.keepInStep(both, {diagram, text}), std::nullopt);
        QCOMPARE(documents.keepInStep(both, {diagram}), std::nullopt); // used again

        const QList<QPair<QString, Entry>> entries = readList(listPath());
        QCOMPARE(entries.size(), 2); // a repeated document is not listed twice
        const QMap<QString, Entry> map = byPath(entries);
        QVERIFY(map.contains(diagram) && map.contains(text));
        QCOMPARE(map.value(diagram).mimeType, QStringLiteral("application/x-orvinta-msd"));
        QCOMPARE(map.value(text).mimeType, QStringLiteral("text/plain"));
        const Registration registration = map.value(diagram).applications.value(QStringLiteral("orvinta"));
        // Stored shell-quoted, as the desktops read it: the program, then the address.
        QCOMPARE(shellWords(registration.exec), QStringList{documents.exec()});
        QCOMPARE(shellWords(documents.exec()), (QStringList{QStringLiteral("/opt/my apps/orvinta"), QStringLiteral("%u")}));
        QCOMPARE(registration.count, 2);
        // The list names the user's documents: only the user may read it.
        QCOMPARE(QFileInfo(listPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void otherApplicationsEntriesStay()
    {
        const QString shared = QStringLiteral("/home/u/shared.msd");
        const QString own = QStringLiteral("/home/u/own.msd");
        QVERIFY(!otherApplicationsList(shared).isEmpty());
        write(otherApplicationsList(shared));
        DesktopRecentDocuments documents = list();
        QCOMPARE(documents.keepInStep({{own, QStringLiteral("application/x-orvinta-msd")},
                                       {shared, QStringLiteral("application/x-orvinta-msd")}},
                                      {own, shared}),
                 std::nullopt);
        QCOMPARE(readList(listPath()).size(), 3);
        QMap<QString, Entry> map = byPath(readList(listPath()));
        const Entry notes = map.value(QStringLiteral("/home/someone/notes.txt"));
        QCOMPARE(notes.mimeType, QStringLiteral("text/plain"));
        QCOMPARE(notes.applications.keys(), QStringList{QStringLiteral("Text Editor")});
        QCOMPARE(shellWords(notes.applications.value(QStringLiteral("Text Editor")).exec), QStringList{QStringLiteral("gnome-text-editor %u")});
        QCOMPARE(notes.applications.value(QStringLiteral("Text Editor")).count, 3);
        QCOMPARE(map.value(shared).applications.keys(), (QStringList{QStringLiteral("Text Editor"), QStringLiteral("orvinta")}));
        // The other application's type of the shared entry stays; this one's own entry has its type.
        QCOMPARE(map.value(shared).mimeType, QStringLiteral("text/plain"));
        QCOMPARE(map.value(own).mimeType, QStringLiteral("application/x-orvinta-msd"));

        // Clearing takes this application's registrations away: its own entry goes, the shared
        // one stays with the other application, the other's own entry is untouched.
        QCOMPARE(documents.removeApplicationEntries(), std::nullopt);
        map = byPath(readList(listPath()));
        QCOMPARE(map.keys(), (QStringList{QStringLiteral("/home/someone/notes.txt"), shared}));
        QCOMPARE(map.value(shared).applications.keys(), QStringList{QStringLiteral("Text Editor")});
        QCOMPARE(map.value(QStringLiteral("/home/someone/notes.txt")).applications.value(QStringLiteral("Text Editor")).count, 3);
    }

    // This application's registrations follow its recent files: their dates keep the list's
    // order, a document used again is dated anew, one that leaves the list loses this
    // application's registration; other applications' registrations and dates stay.
    void registrationsKeepInStepWithTheRecentFiles()
    {
        const QString a = QStringLiteral("/home/u/a.msd"), b = QStringLiteral("/home/u/b.msd");
        const QString shared = QStringLiteral("/home/u/shared.msd");
        const auto docs = [](const QStringList &paths) {
            QList<DesktopRecentDocuments::Document> list;
            for (const QString &path : paths)
                list.append({path, QStringLiteral("application/x-orvinta-msd")});
            return list;
        };
        const auto bytes = [this]() {
            QFile file(listPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        write(otherApplicationsList(shared));
        DesktopRecentDocuments documents = list();
        // Registered as they stand (no document used now), dated in the list's order.
        QCOMPARE(documents.keepInStep(docs({a, b, shared}), {}), std::nullopt);
        QVERIFY(*documents.registeredAt(a) > *documents.registeredAt(b));
        QVERIFY(*documents.registeredAt(b) > *documents.registeredAt(shared));
        const QDateTime aDate = *documents.registeredAt(a);
        // Nothing to change: nothing written.
        const QByteArray unchanged = bytes();
        QCOMPARE(documents.keepInStep(docs({a, b, shared}), {}), std::nullopt);
        QCOMPARE(bytes(), unchanged);

        // b opened again: dated anew, a keeps its date.
        QTest::qWait(5);
        QCOMPARE(documents.keepInStep(docs({b, a, shared}), {b}), std::nullopt);
        QVERIFY(*documents.registeredAt(b) > aDate);
        QCOMPARE(*documents.registeredAt(a), aDate);
        QCOMPARE(byPath(readList(listPath())).value(b).applications.value(QStringLiteral("orvinta")).count, 2);

        // a and shared leave the list: a's entry goes, shared stays with the other application.
        QCOMPARE(documents.keepInStep(docs({b}), {}), std::nullopt);
        const QMap<QString, Entry> map = byPath(readList(listPath()));
        QCOMPARE(map.keys(), (QStringList{QStringLiteral("/home/someone/notes.txt"), b, shared}));
        QCOMPARE(map.value(shared).applications.keys(), QStringList{QStringLiteral("Text Editor")});
        QCOMPARE(documents.registeredAt(shared), std::nullopt);
        // The other application's own entry kept its date.
        QVERIFY(bytes().contains("href=\"file:///home/someone/notes.txt\" added=\"2024-01-01T10:00:00Z\" modified=\"2024-01-01T10:00:00Z\""));
    }

    void clearingWithNothingRegisteredWritesNothing()
    {
        DesktopRecentDocuments documents = list();
        QCOMPARE(documents.removeApplicationEntries(), std::nullopt);
        QVERIFY(!QFileInfo::exists(listPath()));
        const QByteArray others = otherApplicationsList(QStringLiteral("/home/u/x.txt"));
        write(others);
        QCOMPARE(documents.removeApplicationEntries(), std::nullopt);
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), others);
    }

    void aListThatCannotBeReadIsLeftAsItIs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut short") << otherApplicationsList(QStringLiteral("/home/u/a.msd")).left(400);
        QTest::newRow("not a bookmark list") << QByteArray("<html><body>hello</body></html>");
        QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void aListThatCannotBeReadIsLeftAsItIs()
    {
        QFETCH(QByteArray, bytes);
        write(bytes);
        DesktopRecentDocuments documents = list();
        const std::optional<QString> added =
            documents.keepInStep({{QStringLiteral("/home/u/a.msd"), QStringLiteral("application/x-orvinta-msd")}},
                                 {QStringLiteral("/home/u/a.msd")});
        QVERIFY(added);
        QVERIFY2(added->contains(listPath()), qPrintable(*added)); // the failure names the file
        QVERIFY(documents.removeApplicationEntries());
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestDesktopRecentDocuments)
#include "tst_desktoprecentdocuments.moc"
