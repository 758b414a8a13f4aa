// Writing a document back in the form it was read: the byte-order mark stays, every line the
// user did not touch keeps its own line end, new and changed lines take the file's most common
// one, and Latin-1 text becomes UTF-8.
#include "documents/TextFileForm.h"

#include <QTest>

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
