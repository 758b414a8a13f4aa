// Writing a document back in the form it was read: the byte-order mark stays, every line the
// user did not touch keeps its own line end, new and changed lines take the file's most common
// one, and Latin-1 text becomes UTF-8.
#include "documents/TextFileForm.h"

#include <QMap>
#include <QStringList>
#include <QTest>

#include <functional>

using LineTexts = QMap<int, QString>;

class TestTextFileForm : public QObject
{
    Q_OBJECT

private slots:
    void writesWhatTheUserDidNotTouchAsRead_data()
    {
        QTest::addColumn<QByteArray>("read");
        // The text as the editor gives it back (one line-end style, no byte-order mark).
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("plain LF file, a line added")
            << QByteArray("a\nb\n") << QStringLiteral("a\nb\nc\n") << QByteArray("a\nb\nc\n");
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBFsequenceDiagram\nA->>B: x\n") << QStringLiteral("sequenceDiagram\nA->>B: xy\n")
            << QByteArray("\xEF\xBB\xBFsequenceDiagram\nA->>B: xy\n");
        QTest::newRow("a second mark is text and stays")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a") << QStringLiteral("\uFEFFab")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "ab");
        QTest::newRow("CRLF file edited in an LF editor")
            << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nB\nc\n") << QByteArray("a\r\nB\r\nc\r\n");
        QTest::newRow("CRLF file, editor gives CRLF")
            << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb!\r\n") << QByteArray("a\r\nb!\r\n");
        QTest::newRow("mixed: untouched lines keep their ends, new ones take the common one")
            << QByteArray("one\r\ntwo\nthree\r\nfour\r\nfive\n")
            << QStringLiteral("one\nTWO\nthree\nnew\nfour\nfive\n")
            << QByteArray("one\r\nTWO\r\nthree\r\nnew\r\nfour\r\nfive\n");
        QTest::newRow("mixed: edits at both ends keep the middle's ends")
            << QByteArray("top\nx\r\ny\nz\r\nbottom\n")
            << QStringLiteral("TOP\nx\ny\nz\nBOTTOM\n")
            << QByteArray("TOP\nx\r\ny\nz\r\nBOTTOM\n");
        QTest::newRow("mixed: a removed line takes nothing of its neighbours")
            << QByteArray("a\r\nb\nc\r\n") << QStringLiteral("a\nc\n") << QByteArray("a\r\nc\r\n");
        QTest::newRow("old Mac line ends")
            << QByteArray("a\rb\r") << QStringLiteral("a\nb\nc\n") << QByteArray("a\rb\rc\r");
        QTest::newRow("no final line end stays without one")
            << QByteArray("a\r\nb") << QStringLiteral("a\nbc") << QByteArray("a\r\nbc");
        QTest::newRow("a file without line ends takes the editor's")
            << QByteArray("title x") << QStringLiteral("title x\nA->>B: y\n") << QByteArray("title x\nA->>B: y\n");
        QTest::newRow("Latin-1 is written as UTF-8")
            << QByteArray("A->>B: caf\xe9\r\n") << QStringLiteral("A->>B: caf\u00e9!\n") << QByteArray("A->>B: caf\xc3\xa9!\r\n");
    }
    void writesWhatTheUserDidNotTouchAsRead()
    {
        QFETCH(QByteArray, read);
        QFETCH(QString, edited);
        QFETCH(QByteArray, written);
        QString text;
        const TextFileForm form = TextFileForm::read(read, &text);
        QVERIFY(!text.startsWith(QChar(0xFEFF)) || read.startsWith("\xEF\xBB\xBF\xEF\xBB\xBF"));
        QCOMPARE(form.encode(edited), written);
        // Unchanged, the text goes back byte for byte.
        QCOMPARE(form.encode(text), read.startsWith("A->>B: caf\xe9") ? QString::fromLatin1(read).toUtf8() : read);
    }

    // A long file with both line ends, edited at its top and its bottom: every line between
    // keeps its end (the diff is worked out, not given up).
    void aLongMixedFileKeepsItsLineEnds()
    {
        QByteArray read;
        QString edited;
        for (int i = 0; i < 20000; ++i) {
            const QByteArray line = "A->>B: line " + QByteArray::number(i);
            read += line + (i % 7 == 0 ? "\n" : "\r\n");
            edited += QString::fromLatin1(line) + (i == 3 ? QStringLiteral(" edited") : QString()) + QLatin1Char('\n');
            if (i == 19990)
                edited += QStringLiteral("A->>B: added\n");
        }
        QByteArray expected = read;
        expected.replace("A->>B: line 3\r\n", "A->>B: line 3 edited\r\n");
        expected.replace("A->>B: line 19990\r\n", "A->>B: line 19990\r\nA->>B: added\r\n");
        QCOMPARE(TextFileForm::read(read, nullptr).encode(edited), expected);
    }

    // A change of any size leaves the lines it did not touch as they were read: Replace All over
    // a long file keeps a line's stray bytes and a line's own line end.
    void anUnchangedLineIsFoundAtAnySizeOfChange_data()
    {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<int>("changedLines");

        const auto file = [](int lines, int oddAt, const QByteArray &odd, const QByteArray &end) {
            QByteArray bytes = "sequenceDiagram\nA->>B: \xE2\x86\x92 start\n";
            for (int i = 0; i < lines; ++i) {
                if (i == oddAt)
                    bytes += odd;
                bytes += "A->>B: msg " + QByteArray::number(i) + end;
            }
            return bytes;
        };
        QTest::newRow("stray bytes amid 1,500 changed lines")
            << file(1500, 700, "caf\xE9 \x81 odd\n", "\n") << 1500;
        QTest::newRow("a CRLF line amid 1,200 changed LF lines")
            << file(1200, 600, "note over A: kept\r\n", "\n") << 1200;
        QTest::newRow("an LF line amid 5,000 changed CRLF lines")
            << file(5000, 4999, "note over A: kept\n", "\r\n") << 5000;

        // No line is found once on each side: every untouched line is still found, in order.
        QByteArray repeated;
        for (int i = 0; i < 3000; ++i)
            repeated += i % 2 == 0 ? QByteArray("A->>B: msg\n") : QByteArray("end\r\n");
        QTest::newRow("only repeated lines") << repeated << 1500;
    }
    void anUnchangedLineIsFoundAtAnySizeOfChange()
    {
        QFETCH(QByteArray, read);
        QFETCH(int, changedLines);
        QString text;
        const TextFileForm form = TextFileForm::read(read, &text);
        QString edited = text;
        edited.replace(QStringLiteral("msg"), QStringLiteral("message"));
        QCOMPARE(edited.count(QStringLiteral("message")), changedLines);
        QByteArray expected = read;
        expected.replace("msg", "message");
        QCOMPARE(form.encode(edited), expected);
    }

    // Text that is not clean UTF-8: what is already correct stays as it is, and no printable
    // character becomes an invisible one. Every valid UTF-8 sequence keeps its character, however
    // many stray bytes there are; each stray byte shows as its Windows-1252 character and is
    // named, on its own line, in the notice. A save writes a line holding stray bytes back byte
    // for byte while it is unchanged, and a changed line in UTF-8. A file without any UTF-8
    // character beyond ASCII is read as Windows-1252 and written as UTF-8.
    void textThatIsNotCleanUtf8KeepsWhatIsCorrect_data()
    {
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QStringList>("notice"); // what the notice names; empty: no notice

        QTest::newRow("clean UTF-8")
            << QByteArray("A->>B: caf\xc3\xa9\n") << QStringLiteral("A->>B: caf\u00e9\n")
            << QStringLiteral("A->>B: caf\u00e9!\n") << QByteArray("A->>B: caf\xc3\xa9!\n") << QStringList();
        QTest::newRow("UTF-8 but for one byte, on a line left as it was")
            << QByteArray("title caf\xc3\xa9\nA->>B: na\xefve \xe2\x82\xac\n")
            << QStringLiteral("title caf\u00e9\nA->>B: na\u00efve \u20ac\n")
            << QStringLiteral("title caf\u00e9!\nA->>B: na\u00efve \u20ac\n")
            << QByteArray("title caf\xc3\xa9!\nA->>B: na\xefve \xe2\x82\xac\n")
            << QStringList{QStringLiteral("but for 1 byte"), QStringLiteral("line 2: byte 0xEF, shown as \u201c\u00ef\u201d")};
        QTest::newRow("UTF-8 but for one byte, on the line changed")
            << QByteArray("title caf\xc3\xa9\nA->>B: na\xefve\n")
            << QStringLiteral("title caf\u00e9\nA->>B: na\u00efve\n")
            << QStringLiteral("title caf\u00e9\nA->>B: na\u00efve!\n")
            << QByteArray("title caf\xc3\xa9\nA->>B: na\xc3\xafve!\n")
            << QStringList{QStringLiteral("line 2: byte 0xEF")};
        QTest::newRow("stray bytes outnumber the UTF-8 characters")
            << QByteArray("title Next step \xe2\x86\x92 review\nA->>B: \x93quoted\x94\n")
            << QStringLiteral("title Next step \u2192 review\nA->>B: \u201cquoted\u201d\n")
            << QStringLiteral("title Next step \u2192 review!\nA->>B: \u201cquoted\u201d\n")
            << QByteArray("title Next step \xe2\x86\x92 review!\nA->>B: \x93quoted\x94\n")
            << QStringList{QStringLiteral("but for 2 bytes"), QStringLiteral("line 2: byte 0x93, shown as \u201c\u201c\u201d"),
                           QStringLiteral("line 2: byte 0x94")};
        QTest::newRow("caf\u00e9 and two stray bytes on one line")
            << QByteArray("A->>B: caf\xc3\xa9 \x96 \x85\r\n")
            << QStringLiteral("A->>B: caf\u00e9 \u2013 \u2026\r\n")
            << QStringLiteral("A->>B: caf\u00e9 \u2013 \u2026\nB->>A: ok\n")
            << QByteArray("A->>B: caf\xc3\xa9 \x96 \x85\r\nB->>A: ok\r\n")
            << QStringList{QStringLiteral("line 1: byte 0x96"), QStringLiteral("line 1: byte 0x85")};
        QTest::newRow("a stray byte in a file with CR line ends is named on its line")
            << QByteArray("a\xc3\xa9\rb\rc \x93\r") << QStringLiteral("a\u00e9\rb\rc \u201c\r")
            << QStringLiteral("a\u00e9!\nb\nc \u201c\n") << QByteArray("a\xc3\xa9!\rb\rc \x93\r")
            << QStringList{QStringLiteral("line 3: byte 0x93")};
        QTest::newRow("UTF-8 but for a byte Windows-1252 leaves undefined")
            << QByteArray("caf\xc3\xa9 \x81\n") << QStringLiteral("caf\u00e9 \ufffd\n") << QStringLiteral("caf\u00e9 \ufffd!\n")
            << QByteArray("caf\xc3\xa9 \xef\xbf\xbd!\n") << QStringList{QStringLiteral("line 1: byte 0x81")};
        QTest::newRow("Windows-1252")
            << QByteArray("A->>B: \x93quoted\x94 \x96 5 \x80, caf\xe9\r\n")
            << QStringLiteral("A->>B: \u201cquoted\u201d \u2013 5 \u20ac, caf\u00e9\r\n")
            << QStringLiteral("A->>B: \u201cquoted\u201d \u2013 5 \u20ac, caf\u00e9!\n")
            << QByteArray("A->>B: \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x93 5 \xe2\x82\xac, caf\xc3\xa9!\r\n")
            << QStringList{QStringLiteral("Windows-1252"), QStringLiteral("Latin-1")};
    }
    void textThatIsNotCleanUtf8KeepsWhatIsCorrect()
    {
        QFETCH(QByteArray, read);
        QFETCH(QString, text);
        QFETCH(QString, edited);
        QFETCH(QByteArray, written);
        QFETCH(QStringList, notice);
        QString got;
        const TextFileForm form = TextFileForm::read(read, &got);
        QCOMPARE(got, text);
        QCOMPARE(form.encode(edited), written);
        const std::optional<QString> said = form.readingNotice(QStringLiteral("f.msd"));
        QCOMPARE(said.has_value(), !notice.isEmpty());
        for (const QString &part : notice)
            QVERIFY2(said->contains(part), qPrintable(*said));
        // Unchanged, the text goes back byte for byte, but for a file read as Windows-1252.
        if (form.encoding() != TextFileForm::Encoding::windows1252)
            QCOMPARE(form.encode(got), read);
        // Nothing printable shows as an invisible control character.
        for (const QChar c : got)
            QVERIFY2(c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.category() != QChar::Other_Control, qPrintable(got));
    }

    // Lines that repeat (a block written twice, as diagrams often hold) are matched to their
    // own places: every untouched line keeps its end and its stray bytes, whichever copy it is in
    // and whatever the changed lines now say.
    void repeatedLinesKeepTheirOwnBytes_data()
    {
        QTest::addColumn<QByteArray>("read");
        // Changes by line index (from 0): a new text, or, with a null text, the line removed;
        // `added` holds lines put in after a line index.
        QTest::addColumn<LineTexts>("changed");
        QTest::addColumn<LineTexts>("added");

        using Lines = QList<QByteArray>; // each with its end
        const auto block = [](int count, const std::function<QByteArray(int)> &end) {
            Lines lines;
            for (int i = 0; i < count; ++i) {
                const QByteArray content = i == 0   ? QByteArray("sequenceDiagram")
                                           : i == 1 ? QByteArray("A->>B: \xE2\x86\x92 start")
                                                    : "A->>B: step " + QByteArray::number(i);
                lines << content + end(i);
            }
            return lines;
        };
        const auto join = [](const Lines &lines) { return lines.join(); };
        {
            Lines first = block(100, [](int) { return "\n"; });
            Lines second = block(100, [](int i) { return i == 70 || i == 80 ? QByteArray("\r\n") : QByteArray("\n"); });
            first[60] = "B->>A: caf\xE9 \x81 ok\n";
            second[60] = "B->>A: caf\xE9 \x81 ok\n";
            QTest::newRow("a 100-line block twice, a line pasted over another")
                << join(first + second)
                << LineTexts{{0, QStringLiteral("sequenceDiagram %% edited")},
                             {3, QStringLiteral("A->>B: step 50")},
                             {199, QStringLiteral("A->>B: last")}}
                << LineTexts();
        }
        {
            Lines first = block(1000, [](int i) { return i % 13 == 5 ? QByteArray("\r\n") : QByteArray("\n"); });
            Lines second = block(1000, [](int i) { return i % 11 == 3 ? QByteArray("\r\n") : QByteArray("\n"); });
            QTest::newRow("a 1,000-line block twice, three changes, one to the text of a later line")
                << join(first + second)
                << LineTexts{{9, QStringLiteral("A->>B: step 600")},
                             {1500, QStringLiteral("A->>B: fifteen hundred")},
                             {1998, QStringLiteral("A->>B: near the end")}}
                << LineTexts();
        }
        {
            Lines lines;
            for (int copy = 0; copy < 3; ++copy)
                lines += block(50, [copy](int i) { return (i + copy) % 7 == 0 ? QByteArray("\r\n") : QByteArray("\n"); });
            QTest::newRow("three copies, a line removed from one and another added to the next")
                << join(lines) << LineTexts{{20, QString()}, {0, QStringLiteral("sequenceDiagram %% top")}}
                << LineTexts{{120, QStringLiteral("A->>B: added")}};
        }
        {
            // Blank lines and a handful of texts, every one of them many times.
            Lines lines;
            for (int i = 0; i < 600; ++i)
                lines << (i % 3 == 0 ? QByteArray() : i % 3 == 1 ? QByteArray("A->>B: hi") : QByteArray("B-->>A: ok"))
                             + (i % 17 == 0 ? "\r\n" : "\n");
            QTest::newRow("only repeated lines, a few changed")
                << join(lines)
                << LineTexts{{4, QStringLiteral("A->>B: hello")}, {301, QString()}, {550, QStringLiteral("B-->>A: fine")}}
                << LineTexts{{100, QString()}};
        }
        {
            // Four messages repeated in no order, a third of them with CRLF: a block cut and
            // pasted at the end takes as many edits as twice its lines, which no size makes too many.
            // The lines at the cut's edges read unlike those beside them, so the text tells which
            // lines moved (where they read alike, either could have).
            const struct
            {
                int lines, from, moved;
            } moves[] = {{1500, 300, 490}, {1500, 300, 510}, {1500, 100, 600}, {8000, 1000, 3000}};
            const QByteArray messages[] = {"Alice->>Bob: ping", "Bob-->>Alice: pong", "Alice->>Carol: ask",
                                           "Carol-->>Alice: answer"};
            for (const auto &move : moves) {
                quint32 seed = 100;
                const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
                Lines lines;
                for (int i = 0; i < move.lines; ++i) {
                    const QByteArray &message = messages[next() % 4];
                    lines << message + (next() % 3 == 0 ? "\r\n" : "\n");
                }
                const auto set = [&lines](int at, const QByteArray &message) {
                    lines[at] = message + (lines[at].endsWith("\r\n") ? "\r\n" : "\n");
                };
                set(move.from - 1, messages[0]);
                set(move.from + move.moved - 1, messages[1]);
                set(move.from, messages[2]);
                set(move.from + move.moved, messages[3]);
                LineTexts cut, pasted;
                QStringList moved;
                for (int i = move.from; i < move.from + move.moved; ++i) {
                    cut.insert(i, QString());
                    moved << QString::fromLatin1(lines[i].trimmed());
                }
                pasted.insert(move.lines - 1, moved.join(QLatin1Char('\n')));
                QTest::newRow(qPrintable(QStringLiteral("%1 lines of repeated messages, %2 cut and pasted at the end")
                                             .arg(move.lines)
                                             .arg(move.moved)))
                    << join(lines) << cut << pasted;
            }
        }
    }
    void repeatedLinesKeepTheirOwnBytes()
    {
        QFETCH(QByteArray, read);
        QFETCH(LineTexts, changed);
        QFETCH(LineTexts, added);
        QString text;
        const TextFileForm form = TextFileForm::read(read, &text);
        // The file's lines as bytes, with their ends, and as the editor shows them.
        QList<QByteArray> lines;
        for (qsizetype start = 0; start < read.size();) {
            const qsizetype end = read.indexOf('\n', start);
            lines << read.mid(start, end - start + 1);
            start = end + 1;
        }
        QStringList shown = text.split(QLatin1Char('\n'));
        shown.removeLast(); // what follows the last line end
        QCOMPARE(shown.size(), lines.size());
        for (QString &line : shown)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        QString edited;
        QByteArray expected;
        for (int i = 0; i < lines.size(); ++i) {
            if (!changed.contains(i)) {
                edited += shown[i] + QLatin1Char('\n');
                expected += lines[i];
            } else if (!changed[i].isNull()) {
                edited += changed[i] + QLatin1Char('\n');
                expected += changed[i].toUtf8() + '\n'; // the file's most common end
            }
            if (added.contains(i)) {
                edited += added[i] + QLatin1Char('\n');
                expected += added[i].toUtf8() + '\n';
            }
        }
        const QByteArray written = form.encode(edited);
        if (written != expected) {
            const QList<QByteArray> got = written.split('\n'), wanted = expected.split('\n');
            for (int i = 0; i < qMin(got.size(), wanted.size()); ++i)
                QVERIFY2(got[i] == wanted[i], qPrintable(QStringLiteral("line %1: %2 instead of %3")
                                                             .arg(i + 1)
                                                             .arg(QString::fromLatin1(got[i].toPercentEncoding(" ->:")),
                                                                  QString::fromLatin1(wanted[i].toPercentEncoding(" ->:")))));
            QCOMPARE(written, expected);
        }
    }

    void sameLinesIgnoresOnlyLineEnds_data()
    {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "a\nb" << "a\nb" << true;
        QTest::newRow("mixed against one style") << "a\r\nb\nc\r\n" << "a\nb\nc\n" << true;
        QTest::newRow("another line") << "a\r\nb\n" << "a\nc\n" << false;
        QTest::newRow("a final line end more") << "a\r\nb" << "a\nb\n" << false;
        QTest::newRow("no CR, different") << "a\nb" << "a\nb\n" << false;
    }
    void sameLinesIgnoresOnlyLineEnds()
    {
        QFETCH(QString, one);
        QFETCH(QString, other);
        QFETCH(bool, same);
        QCOMPARE(TextFileForm::sameLines(one, other), same);
    }
};

QTEST_GUILESS_MAIN(TestTextFileForm)
#include "tst_textfileform.moc"
