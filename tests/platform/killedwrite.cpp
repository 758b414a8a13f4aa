// Writes a user's file as a save does and is killed at a named step of the write, as the
// application would be by a crash or a kill there. The suite that starts it sees what is left.
//
//   orvinta_killedwrite <step> <path> <file holding the new text> [<organization> <application>]
//
// A step written "<step>#<n>" stops at the n-th time the step is reached (a write of the
// application's own stores, "storing", comes several times in one save).
//
// A step written "hold:<step>" holds the write there instead: the program says "held" on its
// output and goes on once a line arrives on its input, then ends with 0 when the write was done.
//
// The organization and application names (Orvinta's by default) place the cache folder where
// the write notes what it leaves, as the suite that starts it has it.
//
// The folder of the file may take no new files (the write goes in place): the program is then
// held to folder permissions even when it runs as root.
#include <initializer_list>

#include "PermissionsApply.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 6)
        return 2;
    QCoreApplication::setOrganizationName(argc == 6 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("Orvinta"));
    QCoreApplication::setApplicationName(argc == 6 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("Orvinta"));
    QByteArray step = argv[1];
    const bool hold = step.startsWith("hold:");
    if (hold)
        step = step.mid(5);
    QFile text(QString::fromLocal8Bit(argv[3]));
    if (!text.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = text.readAll();
    int times = 1;
    if (const qsizetype mark = step.indexOf('#'); mark >= 0) {
        times = step.mid(mark + 1).toInt();
        step = step.left(mark);
    }
    setAtomicWriteStepObserverForTesting([step, hold, times, seen = 0](const char *reached) mutable {
        if (step != reached || ++seen != times)
            return;
        if (!hold)
            ::raise(SIGKILL);
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        char line[16];
        [[maybe_unused]] const char *got = std::fgets(line, sizeof line, stdin);
    });
    PermissionsApply permissions;
    if (!permissions.active())
        return 3;
    QString error;
    const bool written = writeFileAtomically(QString::fromLocal8Bit(argv[2]), bytes, &error);
    if (hold) {
        std::fprintf(stderr, "%s\n", written ? "written" : qPrintable(error));
        return written ? 0 : 1;
    }
    std::fprintf(stderr, "the write was not stopped (%s)\n", written ? "written" : qPrintable(error));
    return 1;
}
