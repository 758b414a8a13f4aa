// The launcher menu, the desktop entry that offers its fixed items and the desktop's road to
// the recent documents; sharing a file through the desktop's nearest equivalents of a sharing
// picker.

#include "ShellWords.h"
#include "app/DockMenu.h"
#include "app/SingleInstance.h"
#include "platform/DesktopRecentDocuments.h"
#include "platform/FileSharing.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// Tests the launcher menu built by DockMenu::fill, the desktop entries under resources/ read from
// ORVINTA_SOURCE_DIR, the recent-documents list written by DesktopRecentDocuments, and the menu
// made by FileSharing; each slot builds its own objects, so no order between them is needed.
class DockMenuTest : public QObject
{
    Q_OBJECT

    static QStringList titles(QMenu *menu)
    {
        QStringList list;
        // A separator shows as "---" so a comparison also checks where fill places it, e.g.
        // between New Document and the first recent file.
        for (QAction *a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return list;
    }

private slots:
    void sevenRecentFilesShowTheNewestFiveNewestLast()
    {
        QStringList recent;
        // The list runs f1 to f7 with f1 first; the expected menu keeps f1 to f5, drops f6 and f7,
        // and shows them reversed, f5 at the top and f1 at the bottom.
        for (int i = 1; i <= 7; ++i)
            recent << QStringLiteral("/docs/f%1.msd").arg(i);
        QMenu menu;
        QStringList opened;
        int created = 0;
        DockMenu::fill(&menu, recent, [&created]() { ++created; }, [&opened](const QString &p) { opened << p; });
        QCOMPARE(titles(&menu), (QStringList{QStringLiteral("New Document"), QStringLiteral("---"), QStringLiteral("f5.msd"),
                                             QStringLiteral("f4.msd"), QStringLiteral("f3.msd"), QStringLiteral("f2.msd"),
                                             QStringLiteral("f1.msd")}));
        // Triggering the bottom item and then the top one shows each callback runs once, and that
        // the open callback gets the full path, not the title shown.
        menu.actions().last()->trigger();
        menu.actions().first()->trigger();
        QCOMPARE(opened, QStringList{QStringLiteral("/docs/f1.msd")});
        QCOMPARE(created, 1);
    }

    void noRecentFilesShowNewDocumentAlone()
    {
        QMenu menu;
        // With an empty list no separator follows New Document.
        DockMenu::fill(&menu, {}, []() {}, [](const QString &) {});
        QCOMPARE(titles(&menu), QStringList{QStringLiteral("New Document")});
    }

    // "group/key" -> value of a desktop entry in resources/.
    static QHash<QString, QString> desktopEntry(const QString &name)
    {
        QFile file(qEnvironmentVariable("ORVINTA_SOURCE_DIR") + QStringLiteral("/resources/") + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QHash<QString, QString> values;
        QString group;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // A key before any group header is stored as "/key"; a repeated key keeps its last
            // value.
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                group = line.mid(1, line.size() - 2);
            else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
                values.insert(group + QLatin1Char('/') + line.left(eq), line.mid(eq + 1));
        }
        return values;
    }

    // The command a desktop runs for an entry, its field code replaced by what it hands over.
    static QStringList launch(const QString &exec, const QString &code, const QStringList &given)
    {
        QStringList command;
        // Exec is split on single spaces, and the one word equal to the field code becomes every
        // given entry, e.g. "orvinta -- %F" with two files gives orvinta, --, file1, file2.
        for (const QString &word : exec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word == code ? command << given : command << word;
        return command;
    }

    void desktopEntryOffersTheFixedItems()
    {
        const QString source = qEnvironmentVariable("ORVINTA_SOURCE_DIR");
        const QHash<QString, QString> values = desktopEntry(QStringLiteral("orvinta.desktop"));
        QVERIFY(!values.isEmpty());
        const QStringList actions = values.value(QStringLiteral("Desktop Entry/Actions"))
                                        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QStringList expected;
        // Each fixed item needs a "Desktop Action" group whose Name matches its title and whose
        // Exec arguments, after the program word, parse with newDocument set.
        for (const DockMenu::FixedItem &item : DockMenu::fixedItems()) {
            expected << item.desktopAction;
            const QString group = QStringLiteral("Desktop Action ") + item.desktopAction;
            QCOMPARE(values.value(group + QStringLiteral("/Name")), item.title);
            const QStringList exec = values.value(group + QStringLiteral("/Exec")).split(QLatin1Char(' '));
            // The action starts the application with an option it understands.
            QVERIFY(SingleInstance::parseArguments(QStringList{QStringLiteral("orvinta")} + exec.mid(1), QStringLiteral("/")).newDocument);
        }
        // The Actions key must list the fixed items in the same order as fixedItems().
        QCOMPARE(actions, expected);
        QVERIFY(values.value(QStringLiteral("Desktop Entry/MimeType")).contains(QLatin1String("application/x-orvinta-msd")));
        // Documents are handed over after "--": a file whose name looks like an option (or
        // one of Qt's own) is a file.
        const QStringList documents = launch(values.value(QStringLiteral("Desktop Entry/Exec")), QStringLiteral("%F"),
                                             {QStringLiteral("/docs/-reverse"), QStringLiteral("-stylesheet=evil.qss")});
        QCOMPARE(documents.mid(0, 2), (QStringList{QStringLiteral("orvinta"), QStringLiteral("--")}));
        // Both names begin with '-', yet after "--" each is taken as a file resolved against /docs
        // and none as an option.
        const SingleInstance::Request opened = SingleInstance::parseArguments(documents, QStringLiteral("/docs"));
        QCOMPARE(opened.files, (QStringList{QStringLiteral("/docs/-reverse"), QStringLiteral("/docs/-stylesheet=evil.qss")}));
        QVERIFY(opened.unknownOptions.isEmpty());
        // Links have an entry of their own, which hands them over as links.
        const QHash<QString, QString> links = desktopEntry(QStringLiteral("orvinta-links.desktop"));
        QVERIFY(links.value(QStringLiteral("Desktop Entry/MimeType")).contains(QLatin1String("x-scheme-handler/orvinta;")));
        QCOMPARE(links.value(QStringLiteral("Desktop Entry/NoDisplay")), QStringLiteral("true"));
        // The escaped '@' (%40) checks that the link reaches urls without being decoded or
        // mistaken for a file.
        const QUrl link(QStringLiteral("orvinta://auth?email=a%40b.c"));
        const SingleInstance::Request followed = SingleInstance::parseArguments(
            launch(links.value(QStringLiteral("Desktop Entry/Exec")), QStringLiteral("%u"), {link.toString()}),
            QStringLiteral("/docs"));
        QCOMPARE(followed.urls, QList<QUrl>{link});
        QVERIFY(followed.files.isEmpty());
        QFile mime(source + QStringLiteral("/resources/orvinta-mime.xml"));
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray xml = mime.readAll();
        QVERIFY(xml.contains("type=\"application/x-orvinta-msd\"") && xml.contains("*.msd"));
        // A second launch from the action hands the request over intact.
        SingleInstance::Request request;
        request.newDocument = true;
        // The encoded request must decode back to an equal one, as the running instance would
        // receive it.
        QCOMPARE(SingleInstance::decode(SingleInstance::encode(request)), std::optional(request));
    }

    // Choosing a recent document on the desktop runs the command registered with it, the
    // document's address in place of "%u": a second launch that hands the file to the running
    // instance, which opens it like any other.
    void aRecentDocumentChosenOnTheDesktopIsHandedOver()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("recently-used.xbel"));
        const QString program = QStringLiteral("/opt/orvinta/bin/orvinta");
        DesktopRecentDocuments documents(list, QStringLiteral("orvinta"), program);
        // The space, '#' and non-ASCII letter make both the shell quoting of the command and the
        // URL encoding of href matter.
        const QString path = dir.filePath(QStringLiteral("Flow chart #2 ü.msd"));
        // keepInStep is expected to give back std::nullopt here.
        QCOMPARE(documents.keepInStep({{path, QStringLiteral("application/x-orvinta-msd")}}, {path}), std::nullopt);

        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString href, exec;
        // Only start elements are read; with a single document each of href and exec is set once.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("bookmark"))
                href = xml.attributes().value(QStringLiteral("href")).toString();
            else if (xml.name() == QLatin1String("application"))
                exec = xml.attributes().value(QStringLiteral("exec")).toString();
        }
        // The desktop reads the command (stored shell-quoted), puts the address in place of "%u"
        // and splits it into words.
        const QStringList command = shellWords(exec);
        // The exec attribute is one shell-quoted word, so the first split yields one word and the
        // second yields the program and "%u".
        QCOMPARE(command.size(), 1);
        QStringList launch = shellWords(command.first());
        QCOMPARE(launch, (QStringList{program, QStringLiteral("%u")}));
        // The file URL from href replaces "%u"; parseArguments must turn it back into the local
        // path.
        launch.last() = href;
        const SingleInstance::Request request = SingleInstance::parseArguments(launch, QStringLiteral("/"));
        QCOMPARE(request.files, QStringList{path});
        QCOMPARE(SingleInstance::decode(SingleInstance::encode(request)), std::optional(request));
    }

    void sharingOffersMailCopyAndFolder()
    {
        QList<QStringList> started;
        bool canStart = true;
        FileSharing sharing([&](const QString &program, const QStringList &arguments) {
            started << (QStringList{program} + arguments);
            return canStart;
        });
        const QString path = QStringLiteral("/tmp/share me/sequence-diagram.msd");
        QStringList failures;
        // The menu has no parent, so the test owns it and deletes it at the end.
        QMenu *menu = sharing.makeMenu(path, nullptr, [&failures](const QString &m) { failures << m; });
        QCOMPARE(titles(menu), (QStringList{QStringLiteral("Email..."), QStringLiteral("Copy File"), QStringLiteral("Show in Folder")}));
        menu->actions().at(0)->trigger();
        // The subject is the file name alone, and the attachment is the full path.
        QCOMPARE(started.last(), (QStringList{QStringLiteral("xdg-email"), QStringLiteral("--subject"),
                                              QStringLiteral("sequence-diagram.msd"), QStringLiteral("--attach"), path}));
        menu->actions().at(2)->trigger();
        // The folder with a space stays a single argument.
        QCOMPARE(started.last(), (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/tmp/share me")}));
        menu->actions().at(1)->trigger();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
        // The GNOME list is "copy", a newline, then the file URL with the space percent-encoded.
        QCOMPARE(copied->data(QStringLiteral("x-special/gnome-copied-files")),
                 QByteArray("copy\nfile:///tmp/share%20me/sequence-diagram.msd"));
        QVERIFY(failures.isEmpty());
        // A failed start must report once, with a message naming the file.
        canStart = false;
        menu->actions().at(0)->trigger();
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().contains(QLatin1String("sequence-diagram.msd")));
        delete menu;
    }
};

// QTEST_MAIN creates the application object that QMenu and the clipboard need.
QTEST_MAIN(DockMenuTest)
#include "tst_dockmenu.moc"
