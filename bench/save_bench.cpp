// Measures how long a save takes to put a document back in the form it was read (each untouched
// line's own line end and stray bytes) after large changes, at growing sizes: the time should
// grow with the number of lines, not with the number of changed lines times the lines.
// Usage: orvinta_save_bench [line counts...]   (default 10000 100000 400000)

#include "documents/TextFileForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

struct Case
{
    const char *name;
    // The file as read, with `lines` lines, and the text as edited.
    std::function<std::pair<QByteArray, QString>(int lines)> make;
};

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
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 400000};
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
    };
    for (const Case &c : cases) {
        for (const int lines : sizes) {
            const auto [read, edited] = c.make(lines);
            const TextFileForm form = TextFileForm::read(read, nullptr);
            QElapsedTimer timer;
            timer.start();
            const QByteArray written = form.encode(edited);
            std::printf("%-45s %8d lines  %7lld ms  (%lld bytes)\n", c.name, lines, timer.elapsed(),
                        qlonglong(written.size()));
        }
    }
    return 0;
}
