// Measures how long a save takes to put a document back in the form it was read (each untouched
// line's own line end and stray bytes) after large changes, at growing sizes: where lines are
// found once on a side or on one side only, the time grows with the number of lines, not with the
// number of changed lines times the lines. Where every line repeats and a block moves, the lines
// are diffed line by line whatever the number of edits (time: the lines times the edits; memory:
// the lines), and the bench says how many untouched lines lost their own line end (none).
// Usage: orvinta_save_bench [line counts...]   (default 10000 100000 400000; 1500 and 20000 for a
// block of repeated messages moved)

#include "documents/TextFileForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Case
{
    const char *name;
    // The file as read, with `lines` lines, and the text as edited.
    std::function<std::pair<QByteArray, QString>(int lines)> make;
    // The sizes it runs at when none are given.
    QList<int> sizes = {10000, 100000, 400000};
    // The line end each line of the edited text should get, when the case knows (else empty; an
    // empty line in it: any end).
    std::function<QList<QByteArray>(int lines)> ends = {};
};

// Four messages repeated in no order, a third of them ending in CRLF, the others in LF; a third
// of the lines, from a sixth on, cut and pasted at the end (moveAThird).
const QByteArray messages[] = {"Alice->>Bob: ping", "Bob-->>Alice: pong", "Alice->>Carol: ask", "Carol-->>Alice: answer"};
QList<QByteArray> repeatedMessages(int lines)
{
    quint32 seed = 100;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    QList<QByteArray> all;
    for (int i = 0; i < lines; ++i) {
        const QByteArray &message = messages[next() % 4];
        all << message + (next() % 3 == 0 ? "\r\n" : "\n");
    }
    // The lines at the edges of the third moved read unlike those beside them, so the text tells
    // which lines moved (where they read alike, either could have).
    const int from = lines / 6, count = lines / 3;
    const auto set = [&all](int at, const QByteArray &message) {
        if (at >= 0 && at < all.size())
            all[at] = message + (all[at].endsWith("\r\n") ? "\r\n" : "\n");
    };
    set(from - 1, messages[0]);
    set(from + count - 1, messages[1]);
    set(from, messages[2]);
    set(from + count, messages[3]);
    return all;
}
// The same with the first 2,000 lines written over and over: no run of lines is found once, so
// all is diffed line by line.
QList<QByteArray> repeatedBlock(int lines)
{
    const QList<QByteArray> block = repeatedMessages(qMin(lines, 2000));
    QList<QByteArray> all;
    while (all.size() < lines)
        all += block.mid(0, lines - all.size());
    return all;
}
// Lines as the editor holds them after an edit: each ends in LF.
QString editedText(const QList<QByteArray> &lines)
{
    QString text;
    for (const QByteArray &line : lines)
        text += QString::fromLatin1(line.trimmed()) + QLatin1Char('\n');
    return text;
}
QList<QByteArray> moveAThird(QList<QByteArray> lines)
{
    const int from = int(lines.size()) / 6, count = int(lines.size()) / 3;
    const QList<QByteArray> moved = lines.mid(from, count);
    lines.remove(from, count);
    for (const QByteArray &line : moved)
        lines << line.trimmed() + "\n"; // pasted lines take the common end
    return lines;
}

// A file with both line ends (every seventh LF) and one stray byte, so every line is matched.
QByteArray mixedFile(int lines, const std::function<QByteArray(int)> &line)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += line(i) + (i == lines / 2 ? QByteArray(" caf\xE9") : QByteArray()) + (i % 7 == 0 ? "\n" : "\r\n");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> given;
    for (int i = 1; i < argc; ++i)
        given << QByteArray(argv[i]).toInt();
    const QList<Case> cases{
        {"replace all (every line changed but one)",
         [](int lines) {
             const QByteArray read = mixedFile(lines, [](int i) { return "A->>B: msg " + QByteArray::number(i); });
             QString text;
             TextFileForm::read(read, &text);
             return std::pair{read, QString(text).replace(QStringLiteral("msg"), QStringLiteral("message"))};
         }},
        {"only repeated lines, every other changed",
         [](int lines) {
             const QByteArray read = mixedFile(lines, [](int i) { return i % 2 ? QByteArray("end") : QByteArray("A->>B: msg"); });
             QString text;
             TextFileForm::read(read, &text);
             return std::pair{read, QString(text).replace(QStringLiteral("msg"), QStringLiteral("message"))};
         }},
        {"a block moved from the top to the bottom",
         [](int lines) {
             const QByteArray read = mixedFile(lines, [](int i) { return "A->>B: line " + QByteArray::number(i); });
             QString text;
             TextFileForm::read(read, &text);
             const qsizetype cut = text.indexOf(QStringLiteral("line %1 ").arg(lines / 3));
             const qsizetype at = text.lastIndexOf(QLatin1Char('\n'), cut) + 1;
             return std::pair{read, text.mid(at) + text.left(at)};
         }},
        {"an ordinary save: one line typed",
         [](int lines) {
             const QByteArray read = mixedFile(lines, [](int i) { return "A->>B: msg " + QByteArray::number(i); });
             QString text;
             TextFileForm::read(read, &text);
             return std::pair{read, text.replace(QStringLiteral("msg %1\r").arg(lines / 3), QStringLiteral("message %1\r").arg(lines / 3))};
         },
         {1000, 20000, 400000}},
        {"repeated messages, a third cut and pasted at the end",
         [](int lines) { return std::pair{repeatedMessages(lines).join(), editedText(moveAThird(repeatedMessages(lines)))}; },
         {1500, 20000},
         [](int lines) { return moveAThird(repeatedMessages(lines)); }},
        {"a 2,000-line block of them written over and over, the same",
         [](int lines) { return std::pair{repeatedBlock(lines).join(), editedText(moveAThird(repeatedBlock(lines)))}; },
         {20000}},
        {"repeated messages, two of them swapped by Replace All",
         [](int lines) {
             QList<QByteArray> swapped = repeatedMessages(lines);
             for (QByteArray &line : swapped)
                 line = line.startsWith(messages[0]) ? messages[1] : line.startsWith(messages[1]) ? messages[0] : line;
             return std::pair{repeatedMessages(lines).join(), editedText(swapped)};
         },
         {1500, 20000},
         [](int lines) {
             // The lines left as they were keep their ends; the others may take any.
             QList<QByteArray> ends = repeatedMessages(lines);
             for (QByteArray &line : ends)
                 if (line.startsWith(messages[0]) || line.startsWith(messages[1]))
                     line.clear();
             return ends;
         }},
        {"repeated messages put in another order (the most edits)",
         [](int lines) {
             QList<QByteArray> reordered = repeatedMessages(lines);
             std::reverse(reordered.begin(), reordered.end());
             return std::pair{repeatedMessages(lines).join(), editedText(reordered)};
         },
         {1500, 20000}},
    };
    for (const Case &c : cases) {
        for (const int lines : given.isEmpty() ? c.sizes : given) {
            const auto [read, edited] = c.make(lines);
            const TextFileForm form = TextFileForm::read(read, nullptr);
            QElapsedTimer timer;
            timer.start();
            const QByteArray written = form.encode(edited);
            const qint64 ms = timer.elapsed();
            QString lost;
            if (c.ends) {
                const QList<QByteArray> wanted = c.ends(lines);
                const QList<QByteArray> got = written.split('\n');
                qsizetype wrong = 0;
                for (qsizetype i = 0; i < wanted.size() && i < got.size(); ++i)
                    wrong += !wanted[i].isEmpty() && (got[i] + '\n') != wanted[i];
                lost = QStringLiteral(", %1 lines with another line end").arg(wrong);
            }
            std::printf("%-52s %8d lines  %7lld ms  (%lld bytes%s)\n", c.name, lines, ms, qlonglong(written.size()),
                        qPrintable(lost));
        }
    }
    return 0;
}
