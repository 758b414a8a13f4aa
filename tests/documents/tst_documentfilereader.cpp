// Reading a diagram file: only regular files of sane size, UTF-8 or Latin-1 text, never binary,
// and never a read that blocks or has no end.
#include "documents/DocumentFileReader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

class TestDocumentFileReader : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void readsOnlySaneTextFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // written as the file's content unless the name says otherwise
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("latin1");
        QTest::addColumn<QString>("reason");
        QTest::newRow("utf-8") << "u.msd" << QByteArray("A->>B: caf\xc3\xa9") << true << "A->>B: café" << false << "";
        QTest::newRow("empty") << "e.msd" << QByteArray() << true << "" << false << "";
        QTest::newRow("latin-1") << "l.msd" << QByteArray("A->>B: caf\xe9") << true << "A->>B: café" << true << "";
        QTest::newRow("windows-1252") << "w.msd" << QByteArray("A->>B: \x93hi\x94 \x80") << true << "A->>B: \u201chi\u201d \u20ac" << true << "";
        QTest::newRow("utf-8 but for one byte") << "s.msd" << QByteArray("A->>B: caf\xc3\xa9 na\xefve") << true << "A->>B: café naïve" << true << "";
        QTest::newRow("utf-16 with its mark") << "u16.msd" << QByteArray("\xff\xfe" "A\0-\0>\0", 8) << false << "" << false << "UTF-16 text";
        QTest::newRow("utf-16 without a mark") << "u16be.msd" << QByteArray("\0t\0i\0t\0l\0e\0 \0x", 16) << false << "" << false << "UTF-16 text";
        {
            const QString cyrillic = QStringLiteral("ПриветМир—Здравствуй");
            QTest::newRow("utf-16 without a mark or ASCII")
                << "u16le.msd" << QByteArray(reinterpret_cast<const char *>(cyrillic.utf16()), cyrillic.size() * 2) << false
                << "" << false << "UTF-16 text";
        }
        {
            // Without a mark and without ASCII, scripts whose high bytes are tab, line feed,
            // form feed or carriage return read byte by byte as clean ASCII; with ASCII spaces,
            // Cyrillic has NUL bytes and is still UTF-16 text, not a binary file.
            const auto utf16 = [](const QString &text, QStringEncoder::Encoding order) {
                QStringEncoder encoder(order);
                return QByteArray(encoder.encode(text));
            };
            QTest::newRow("utf-16le Devanagari without a mark")
                << "deva.msd" << utf16(QStringLiteral("नमस्तेदुनियासंसार"), QStringEncoder::Utf16LE) << false << ""
                << false << "UTF-16 text";
            QTest::newRow("utf-16be Bengali without a mark")
                << "beng.msd" << utf16(QStringLiteral("আমারসোনারবাংলা"), QStringEncoder::Utf16BE) << false << ""
                << false << "UTF-16 text";
            QTest::newRow("utf-16le Gurmukhi without a mark")
                << "guru.msd" << utf16(QStringLiteral("ਪੰਜਾਬੀਭਾਸ਼ਾਗੁਰਮੁਖੀ"), QStringEncoder::Utf16LE) << false << ""
                << false << "UTF-16 text";
            QTest::newRow("utf-16le Telugu without a mark")
                << "telu.msd" << utf16(QStringLiteral("తెలుగుభాషనమస్కారం"), QStringEncoder::Utf16LE) << false << ""
                << false << "UTF-16 text";
            QTest::newRow("utf-16le Malayalam without a mark")
                << "mlym.msd" << utf16(QStringLiteral("മലയാളംഭാഷനമസ്കാരം"), QStringEncoder::Utf16LE) << false << ""
                << false << "UTF-16 text";
            QTest::newRow("utf-16le Cyrillic with spaces")
                << "cyrl.msd" << utf16(QStringLiteral("Привет, мир! Как дела?\n"), QStringEncoder::Utf16LE) << false
                << "" << false << "UTF-16 text";
            // Text with tabs read byte by byte stays text.
            QTest::newRow("ASCII with tabs")
                << "tabs.msd" << QByteArray("A->>B:\tx\tz\n\tA->>B:\ty\n") << true << "A->>B:\tx\tz\n\tA->>B:\ty\n"
                << false << "";
        }
        {
            // Text byte by byte, whatever its bytes would read as in pairs: blank lines, rows of
            // spaces, single letters between spaces.
            const QByteArray blankLines = QByteArray(5000, '\n');
            const struct
            {
                const char *name;
                QByteArray bytes;
            } plain[] = {
                {"a diagram with 5,000 blank lines", "sequenceDiagram\n" + blankLines + "A->>B: hi\n"},
                {"16 line feeds", QByteArray(16, '\n')},
                {"64 spaces", QByteArray(64, ' ')},
                {"1,000 lines of four spaces", QByteArray("    \n").repeated(1000)},
                {"rows of digits between spaces", QByteArray("1 0 1 1 0\n").repeated(40)},
                {"letters between spaces", QByteArray("A B C D E F G H ")},
                {"3,000 CRLF blank lines", QByteArray("\r\n").repeated(3000)},
                {"tabs between single letters", QByteArray("a\tb\tc\td\te\tf\tg\th\t")},
                {"UTF-8 text between spaces", QByteArray("\xC3\xA9 \xC3\xA9 \xC3\xA9 \xC3\xA9 \xC3\xA9 \xC3\xA9 ")},
            };
            for (const auto &file : plain)
                QTest::newRow(file.name) << "plain.msd" << file.bytes << true << QString::fromUtf8(file.bytes) << false << "";
            // A text with a stray byte whose pairs read as ideographs and with a lone NUL is no
            // UTF-16: the one is read, the other is no text.
            QTest::newRow("Windows-1252 without spaces")
                << "w1252.msd" << QByteArray("Caf\xE9" "Cr\xE8me" "Br\xFBl\xE9" "eNa\xEFve") << true
                << QStringLiteral("Caf\u00e9Cr\u00e8meBr\u00fbl\u00e9eNa\u00efve") << true << "";
            QTest::newRow("a text with a stray NUL")
                << "nul.msd" << QByteArray("sequenceDiagram\nA->>B: hi\0\n", 27) << false << "" << false << "binary";
        }
        {
            // UTF-16 without a mark in scripts written without ASCII, and with ASCII line ends.
            const auto utf16 = [](const QString &text, QStringEncoder::Encoding order) {
                QStringEncoder encoder(order);
                return QByteArray(encoder.encode(text));
            };
            const struct
            {
                const char *name;
                QString text;
            } scripts[] = {
                {"Japanese", QStringLiteral("こんにちは、世界。今日はいい天気ですね。シーケンス図を描きます。")},
                {"Chinese", QStringLiteral("你好，世界。一个序列图。用户向服务器发送请求。")},
                {"Korean", QStringLiteral("안녕하세요 세계. 가나다라마바사. 시퀀스 다이어그램.")},
                {"emoji", QStringLiteral("😀😁😂🤣😃😄😅😆😉😊")},
                {"Japanese lines", QStringLiteral("こんにちは\n世界\nシーケンス図\n")},
            };
            for (const auto &script : scripts) {
                for (const auto order : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
                    const QByteArray name = QByteArray(script.name) + (order == QStringEncoder::Utf16LE ? " UTF-16LE" : " UTF-16BE");
                    QTest::newRow((name + " without a mark").constData())
                        << "cjk.msd" << utf16(script.text, order) << false << "" << false << "UTF-16 text";
                    const QByteArray mark = order == QStringEncoder::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
                    QTest::newRow((name + " with its mark").constData())
                        << "cjk.msd" << mark + utf16(script.text, order) << false << "" << false << "UTF-16 text";
                }
            }
        }
        {
            // Diagrams saved as Windows-1252 ("ANSI") in each style, of even and of odd size: read
            // in pairs, their ASCII letters make ideographs, yet without NUL bytes or a mark they
            // are Windows-1252 text. Their accents are Latin-1, so the bytes are the text's. (Read
            // in pairs, those of even size without CRLF or indents are valid text in scripts
            // without ASCII.)
            const auto ofParity = [](QString text, int parity) {
                if (text.toLatin1().size() % 2 != parity)
                    text.insert(text.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))), u' '); // at the first line's end
                return text;
            };
            const struct
            {
                const char *name;
                QString text;
            } ansi[] = {
                {"PlantUML without spaces, 226 bytes",
                 QStringLiteral("@startuml\nparticipant Alice\nparticipant Systeme\nSysteme->Alice:envoyé\n"
                                "Alice->Systeme:reçu\nSysteme->Alice:terminé\nSysteme->Alice:noté\nSysteme->Alice:traité\n"
                                "Systeme->Alice:soldé\nSysteme->Alice:validé\nSysteme->Alice:payé\n@enduml\n")},
                {"PlantUML without spaces",
                 QStringLiteral("@startuml\nBob->Systeme:à\nBob->Carol:reçu\nAlice->Bob:payé\nServeur->Bob:à\n"
                                "Carol->Alice:noté\nClient->Carol:à\nClient->Serveur:terminé\n@enduml\n")},
                {"PlantUML without spaces, CRLF",
                 QStringLiteral("@startuml\r\nparticipant Alice\r\nSysteme->Alice:envoyé\r\nAlice->Systeme:reçu\r\n"
                                "Systeme->Alice:traité\r\n@enduml\r\n")},
                {"PlantUML with spaces",
                 QStringLiteral("@startuml\nClient->Serveur: noté\nClient->Serveur: terminé\nBob->Serveur: fermé\n"
                                "Carol->Serveur: répété\nAlice->Client: créé\n@enduml\n")},
                {"Mermaid without spaces",
                 QStringLiteral("sequenceDiagram\nClient->>Systeme:déjà\nBob->>Client:envoyé\nSysteme->>Client:soldé\n"
                                "Carol->>Client:payé\nServeur->>Alice:refusé\nClient->>Systeme:répété\n")},
                {"Mermaid with spaces",
                 QStringLiteral("sequenceDiagram\n    Alice->>Bob: payé\n    Bob-->>Alice: reçu\n")},
            };
            for (const auto &file : ansi) {
                for (const int parity : {0, 1}) {
                    const QString text = ofParity(file.text, parity);
                    QTest::newRow(qPrintable(QStringLiteral("Windows-1252 %1, %2 size").arg(QLatin1String(file.name),
                                                                                          parity ? u"odd" : u"even")))
                        << "ansi.msd" << text.toLatin1() << true << text << true << "";
                }
            }
            // The app's own template with three accents typed into it, saved as "ANSI".
            QFile templateFile(QStringLiteral(":/templates/basic-example-09-hide-unlinked.msd"));
            QVERIFY(templateFile.open(QIODevice::ReadOnly));
            const QString accented = QString::fromUtf8(templateFile.readAll())
                                         .replace(QStringLiteral("Hide Unlinked"), QStringLiteral("Hidé Unlinked"))
                                         .replace(QStringLiteral("Charlie"), QStringLiteral("Charlié"))
                                         .replace(QStringLiteral("hello"), QStringLiteral("héllo"))
                                     + QLatin1Char('\n');
            QTest::newRow("Windows-1252 template with three accents")
                << "template.msd" << accented.toLatin1() << true << accented << true << "";
            // Colour codes pasted from a log, as the app saves them: clean UTF-8 with escape bytes.
            const QByteArray colours = "sequenceDiagram\nA->>B: \x1B[31mred\x1B[0m\n";
            QTest::newRow("escape codes, as saved") << "esc.msd" << colours << true << QString::fromUtf8(colours) << false << "";
            QTest::newRow("escape codes and Windows-1252")
                << "esc1252.msd" << QByteArray("sequenceDiagram\nAlice->>Bob:\x1B[31mre\xE7u\x1B[0m\n") << true
                << QStringLiteral("sequenceDiagram\nAlice->>Bob:\x1B[31mreçu\x1B[0m\n") << true << "";
        }
        QTest::newRow("binary") << "b.msd" << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << false << "" << false << "binary";
        QTest::newRow("missing") << "missing.msd" << QByteArray() << false << "" << false << "no such file";
        QTest::newRow("folder") << "folder.msd" << QByteArray() << false << "" << false << "folder";
        QTest::newRow("pipe") << "pipe.msd" << QByteArray() << false << "" << false << "pipe";
        QTest::newRow("device") << "/dev/zero" << QByteArray() << false << "" << false << "special file";
        QTest::newRow("over the limit") << "huge.msd" << QByteArray() << false << "" << false << "too large (20,000,001 bytes; the limit is 20,000,000 bytes)";
    }
    void readsOnlySaneTextFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(bool, latin1);
        QFETCH(QString, reason);
        const QString path = name.startsWith('/') ? name : m_dir.filePath(name);
        if (name == QLatin1String("folder.msd")) {
            QVERIFY(QDir().mkpath(path));
        } else if (name == QLatin1String("pipe.msd")) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (name == QLatin1String("huge.msd")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(DocumentFileReader::maximumBytes + 1));
        } else if (name != QLatin1String("missing.msd") && !name.startsWith('/')) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const DocumentFileReader::Result result = DocumentFileReader::read(path);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.text, text);
        QCOMPARE(result.decodedAsLatin1, latin1);
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
        if (!ok)
            QVERIFY(DocumentFileReader::describeFailure(path, result.reason).contains(QFileInfo(path).fileName()));
    }

    // A page's read checks what it opened, not what the path named a moment before: it is the
    // file the gate passed (same device and inode) and passes the page's rule. A link that
    // another program keeps swapping between the diagram document passed and another file (one
    // of another kind, or a private text with a diagram document's ending) never gives the other
    // file's bytes, however often it is read.
    void aPageReadsOnlyWhatItOpened()
    {
        const QString real = m_dir.filePath(QStringLiteral("b-real.msd"));
        const QString secret = m_dir.filePath(QStringLiteral("passwd"));
        const QString diary = m_dir.filePath(QStringLiteral("diary.txt"));
        const QString link = m_dir.filePath(QStringLiteral("b.msd"));
        QFile::remove(link);
        const QByteArray diagram = "sequenceDiagram\n  A->>B: \x93quoted\x94\n";
        {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(diagram);
            QFile g(secret);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write("root:x:0:0:secret\n");
            QFile h(diary);
            QVERIFY(h.open(QIODevice::WriteOnly));
            h.write("dear diary, a secret\n");
        }
        QVERIFY(QFile::link(real, link));
        // What the gate handed back: the file the link led to when it passed.
        const PassedFile passed{link, *FileIdentity::of(link)};
        const DocumentFileReader::Result direct = DocumentFileReader::readForPage(passed);
        QVERIFY2(direct.ok, qPrintable(direct.reason));
        QCOMPARE(direct.text, DocumentFileReader::read(real).text);
        QVERIFY(direct.text.contains(QStringLiteral("“quoted”")));

        const QString swapped = m_dir.filePath(QStringLiteral("b.msd.next"));
        const auto point = [&](const QString &to) {
            QFile::remove(swapped);
            return QFile::link(to, swapped)
                   && std::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(link).constData()) == 0;
        };
        QVERIFY(point(secret));
        const DocumentFileReader::Result refused = DocumentFileReader::readForPage(PassedFile{link, *FileIdentity::of(link)});
        QVERIFY(!refused.ok);
        QVERIFY2(refused.reason.contains(QStringLiteral("not a diagram document")), qPrintable(refused.reason));
        QVERIFY(refused.text.isEmpty());
        // A text with a diagram document's ending passes the page's rule, but it is not the file
        // passed.
        QVERIFY(point(diary));
        const DocumentFileReader::Result another = DocumentFileReader::readForPage(passed);
        QVERIFY(!another.ok);
        QVERIFY2(another.reason.contains(QStringLiteral("no longer the file")), qPrintable(another.reason));
        QVERIFY(another.text.isEmpty());
        // The editor's own reader opens what the user chose, a link included.
        QVERIFY(DocumentFileReader::read(link).ok);

        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            for (int turn = 0; !stop; ++turn)
                point(turn % 3 == 0 ? real : turn % 3 == 1 ? secret : diary);
        });
        int read = 0;
        for (int i = 0; i < 1500; ++i) {
            const DocumentFileReader::Result result = DocumentFileReader::readForPage(passed);
            if (result.ok) {
                ++read;
                QVERIFY2(!result.text.contains(QStringLiteral("secret")), qPrintable(result.text));
            }
        }
        stop = true;
        swapper.join();
        QVERIFY(point(real));
        QVERIFY(DocumentFileReader::readForPage(passed).ok);
        Q_UNUSED(read);
    }

    // A text from a page may be as large as a file the editor opens, counted in UTF-8 bytes.
    void aTextIsHeldToTheFileLimit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fits");
        const int limit = int(DocumentFileReader::maximumBytes);
        QTest::newRow("ASCII at the limit") << QStringLiteral("x") << limit << true;
        QTest::newRow("ASCII one byte over") << QStringLiteral("x") << limit + 1 << false;
        QTest::newRow("two-byte characters at the limit") << QStringLiteral("\u00e9") << limit / 2 << true;
        QTest::newRow("two-byte characters one over") << QStringLiteral("\u00e9") << limit / 2 + 1 << false;
        QTest::newRow("three-byte characters just below") << QStringLiteral("\u20ac") << limit / 3 << true;
        QTest::newRow("three-byte characters over") << QStringLiteral("\u20ac") << limit / 3 + 1 << false;
        QTest::newRow("four-byte characters one over") << QStringLiteral("\U0001F600") << limit / 4 + 1 << false;
    }
    void aTextIsHeldToTheFileLimit()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        QFETCH(bool, fits);
        const std::optional<QString> problem = DocumentFileReader::textSizeProblem(unit.repeated(count));
        QCOMPARE(!problem, fits);
        if (problem) {
            QVERIFY2(problem->startsWith(QStringLiteral("it is too large")), qPrintable(*problem));
            // Never the limit named as the size that was over it.
            QVERIFY2(!problem->contains(QStringLiteral("20.0 MB; the limit is 20.0 MB")), qPrintable(*problem));
        }
    }
};

QTEST_GUILESS_MAIN(TestDocumentFileReader)
#include "tst_documentfilereader.moc"
