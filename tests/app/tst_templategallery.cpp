// The example diagrams of "New From Template": the table's rules, the submenu, and every example
// drawn by the real diagram page without an error.

#include "PageTestSupport.h"
#include "app/TemplateGallery.h"

#include <QMenu>
#include <QRegularExpression>

using namespace PageTest;

class TemplateGalleryTest : public QObject
{
    Q_OBJECT

private slots:
    // Walks the table once, in order, checking each entry's text and appending a group name only
    // when it differs from the previous entry's group; a group that reappears later would be
    // listed twice, so the final comparison also proves that each group's entries sit together.
    void tableFollowsTheTextRules()
    {
        const QList<DiagramTemplate> &all = TemplateGallery::templates();
        QCOMPARE(all.size(), 49);
        QStringList groups;
        int mermaid = 0;
        for (const DiagramTemplate &t : all) {
            if (groups.isEmpty() || groups.last() != t.group)
                groups << t.group;
            // The group and title label every failure message, because titles such as "Basic
            // Example" repeat across groups.
            const QString where = t.group + QStringLiteral(" / ") + t.title;
            QVERIFY2(t.fileName.endsWith(QLatin1String(".msd")), qPrintable(where));
            // Length is counted in characters and both bounds are inclusive, so 82 and 625 pass
            // while 81 and 626 fail.
            QVERIFY2(t.text.size() >= 82 && t.text.size() <= 625, qPrintable(where));
            QVERIFY2(!t.text.endsWith(QLatin1Char('\n')), qPrintable(where));
            // A template text may not end with a line feed, so splitting it yields no empty last
            // piece.
            QVERIFY2(!t.text.contains(QLatin1Char('\t')) && !t.text.contains(QLatin1Char('\r')), qPrintable(where));
            // Every character must be ASCII, with a code below 128.
            for (QChar c : t.text)
                QVERIFY2(c.unicode() < 128, qPrintable(where));
            const QStringList lines = t.text.split(QLatin1Char('\n'));
            // A Mermaid text has sequenceDiagram on its first line, and each later line is either
            // empty or starts with four spaces and has content; a line of only spaces fails
            // because its trimmed form is empty.
            if (t.group == QLatin1String("Mermaid")) {
                ++mermaid;
                QCOMPARE(lines.first(), QStringLiteral("sequenceDiagram"));
                for (const QString &line : lines.mid(1))
                    QVERIFY2(line.isEmpty() || (line.startsWith(QLatin1String("    ")) && !line.trimmed().isEmpty()),
                             qPrintable(where + QStringLiteral(": ") + line));
            } else {
                // Every other entry opens with @startuml, has a title line second, and, since no
                // trailing line feed is allowed, its last split piece is exactly @enduml.
                QCOMPARE(lines.first(), QStringLiteral("@startuml"));
                QVERIFY2(lines.at(1).startsWith(QLatin1String("title ")), qPrintable(where));
                QCOMPARE(lines.last(), QStringLiteral("@enduml"));
            }
        }
        // 23 of the 49 entries are Mermaid, leaving 26 for the six other groups.
        QCOMPARE(mermaid, 23);
        QCOMPARE(groups, (QStringList{QStringLiteral("Basic Example"), QStringLiteral("Messages & Arrows"),
                                      QStringLiteral("Notes & Fragments"), QStringLiteral("Group Coloring"),
                                      QStringLiteral("Autonumbering"), QStringLiteral("Styling"),
                                      QStringLiteral("Mermaid")}));
    }

    void entriesCarryTheirOwnTexts()
    {
        // The lookup returns a default DiagramTemplate when nothing matches, so a wrong group or
        // title shows up as a failed comparison rather than a crash.
        const auto find = [](const QString &group, const QString &title) {
            for (const DiagramTemplate &t : TemplateGallery::templates())
                if (t.group == group && t.title == title)
                    return t;
            return DiagramTemplate{};
        };
        // The same title exists in several groups, and each entry carries its own file name and
        // text: this one's file name differs from the Mermaid "Basic Example" below.
        const DiagramTemplate autonumber = find(QStringLiteral("Autonumbering"), QStringLiteral("Basic Example"));
        QCOMPARE(autonumber.fileName, QStringLiteral("Autonumber Basic.msd"));
        QVERIFY(autonumber.text.startsWith(QLatin1String("@startuml\ntitle Autonumber Basic\n")));
        const DiagramTemplate mermaid = find(QStringLiteral("Mermaid"), QStringLiteral("Basic Example"));
        QCOMPARE(mermaid.fileName, QStringLiteral("Basic Example.msd"));
        QCOMPARE(mermaid.text, QStringLiteral("sequenceDiagram\n    User->>Server: Login request\n"
                                              "    Server-->>User: Authentication token\n"
                                              "    User-)Server: Fetch dashboard data"));
        QCOMPARE(find(QStringLiteral("Basic Example"), QStringLiteral("Hide Unlinked")).text,
                 QStringLiteral("@startuml\ntitle Hide Unlinked\nhide unlinked\nparticipant Alice\nparticipant Bob\n"
                                "participant Charlie\n\nAlice -> Bob : hello\n@enduml"));
        // Backslash-n in a message is two characters, never a line feed.
        const QString self = find(QStringLiteral("Messages & Arrows"), QStringLiteral("Message to Self")).text;
        // The search string is backslash plus n, so exactly two such two-character pairs must be
        // present.
        QCOMPARE(self.count(QStringLiteral("\\n")), 2);
        QVERIFY(find(QStringLiteral("Notes & Fragments"), QStringLiteral("Comprehensive Notes Example"))
                    .text.split(QLatin1Char('\n')).contains(QStringLiteral("note across #Bisque: Note Accross")));
    }

    void submenuOffersEveryEntry()
    {
        QMenu menu;
        QList<DiagramTemplate> chosen;
        // Each triggered action passes its entry to this callback, which only records it.
        TemplateGallery::fillMenu(&menu, [&chosen](const DiagramTemplate &t) { chosen << t; });
        // fillMenu adds one submenu per group, seven in all; index 1 is the second group.
        QCOMPARE(menu.actions().size(), 7);
        QMenu *arrows = menu.actions().at(1)->menu();
        QVERIFY(arrows);
        // The "&" of the group and item titles is shown, not taken as a mnemonic.
        QCOMPARE(arrows->title(), QStringLiteral("Messages && Arrows"));
        QCOMPARE(arrows->actions().size(), 4);
        QCOMPARE(arrows->actions().at(1)->text(), QStringLiteral("Colored && Styled Arrows"));
        // Triggering the same item twice must call back twice with equal entries, so a choice does
        // not consume or alter the table entry.
        arrows->actions().at(1)->trigger();
        arrows->actions().at(1)->trigger();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.at(0).fileName, QStringLiteral("Colored Arrows.msd"));
        QCOMPARE(chosen.at(0).text, chosen.at(1).text);
    }

    void diagramPageDrawsEveryEntry()
    {
        QPointer<WebView> index, sidebar;
        LocalHTMLWebView *diagram = makePageView(nullptr, QStringLiteral("index"), &index, &sidebar);
        diagram->resize(900, 700);
        diagram->show();
        // The page script must define receiveContent before any template can be fed; this first
        // load is given up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(value(diagram, QStringLiteral("typeof window.receiveContent === 'function'")).toBool(), 20000);
        for (const DiagramTemplate &t : TemplateGallery::templates()) {
            const QString where = t.group + QStringLiteral(" / ") + t.title;
            // Each pass clears __drawn and removes the previous svg first, so the wait below
            // cannot be satisfied by the earlier template's drawing.
            QVERIFY(evaluate(diagram, QStringLiteral("window.__drawn = null; document.querySelector('.msd-container svg')?.remove();"
                                                     "window.receiveContent(") + jsonLiteral(t.text) + QStringLiteral(");")).ok);
            // Waits until either an svg exists or the error banner is shown; the next check then
            // requires the banner to be hidden and puts its text in the failure message.
            QTRY_VERIFY2_WITH_TIMEOUT(value(diagram, QStringLiteral("!!document.querySelector('.msd-container svg') || "
                                                                    "!document.getElementById('error-banner').hidden")).toBool(),
                                      qPrintable(where), 10000);
            QVERIFY2(value(diagram, QStringLiteral("document.getElementById('error-banner').hidden")).toBool(),
                     qPrintable(where + QStringLiteral(": ")
                                + value(diagram, QStringLiteral("document.getElementById('error-banner').textContent")).toString()));
            // An svg with no text content also fails, catching a drawing that produced an empty
            // image.
            QVERIFY2(!value(diagram, QStringLiteral("document.querySelector('.msd-container svg').textContent")).toString().isEmpty(),
                     qPrintable(where));
        }
        delete diagram;
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TemplateGalleryTest)
#include "tst_templategallery.moc"
