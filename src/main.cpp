#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "app/OrvintaApp.h"
#include "app/SingleInstance.h"
#include "platform/WebEngineSetup.h"
#include "webbridge/AppSchemeHandler.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <set>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitSignalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT end the application the ordinary way, so the quit steps (the recovery
// copy of unsaved edits above all) run as they do when the window closes.
void quitOnTermination(QObject *owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitSignalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier]() {
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] const auto read = ::read(quitSignalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
// How long a later launch waits for a busy running instance to take its files.
constexpr int kHandOverPatienceMs = 15000;

void tellRunningInstanceDoesNotAnswer()
{
    const QString message = QStringLiteral(
        "Orvinta is already running but does not answer (it may be busy). No second instance was started; the "
        "running one takes what this launch handed over once it responds.");
    consoleLog(QStringLiteral("❌ ") + message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // On a screen the user is told in a window as well; it closes itself after a while.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Orvinta"), message, QMessageBox::Ok);
    QTimer::singleShot(60000, &box, &QMessageBox::accept);
    box.exec();
}

// The arguments Qt may read its own options from (-reverse, -stylesheet=..., -platformpluginpath,
// which loads code): those before "--" that name no file. A file name is never taken for an
// option, whatever it looks like; the files themselves are opened from the whole list.
std::vector<char *> argumentsForQt(int argc, char *argv[])
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--") == 0)
            break;
        struct stat info {};
        if (i > 0 && ::lstat(argv[i], &info) == 0)
            continue;
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

} // namespace

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    AppSchemeHandler::registerScheme();
    std::vector<char *> qtArguments = argumentsForQt(argc, argv);
    const std::set<const char *> givenToQt(qtArguments.begin(), qtArguments.end() - 1);
    int qtArgumentCount = int(qtArguments.size()) - 1;
    QApplication application(qtArgumentCount, qtArguments.data());
    // The application's arguments: every one Qt was not given, and those it left (it takes out
    // the options it used), in their order, decoded as QCoreApplication decodes its own.
    const std::set<const char *> leftByQt(qtArguments.begin(), qtArguments.begin() + qtArgumentCount);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        if (!givenToQt.count(argv[i]) || leftByQt.count(argv[i]))
            arguments << QString::fromLocal8Bit(argv[i]);
    QApplication::setApplicationName(QStringLiteral("Orvinta"));
    QApplication::setOrganizationName(QStringLiteral("Orvinta"));
    QApplication::setDesktopFileName(QStringLiteral("orvinta"));

    // One instance per user: a later launch hands its files and links over and ends before it
    // touches any store or shows a window.
    consoleLog(QStringLiteral("🚀 applicationWillFinishLaunching called"));
    const SingleInstance::Request request =
        SingleInstance::parseArguments(arguments, QDir::currentPath());
    SingleInstance instance;
    bool first = false;
    bool unanswered = false;
    for (int attempt = 0; attempt < 2 && !first && !unanswered; ++attempt) {
        switch (instance.handOver(request, 3000, kHandOverPatienceMs)) {
        case SingleInstance::HandOver::delivered:
            consoleLog(QStringLiteral("⚠️ Another instance detected during launch. This instance will terminate."));
            return 0;
        case SingleInstance::HandOver::noAnswer:
            unanswered = true;
            break;
        case SingleInstance::HandOver::noInstance: {
            // An instance on the same cache may listen in another runtime folder.
            const QString owner = SingleInstance::cacheOwnerServerName();
            if (!owner.isEmpty() && owner != instance.serverName()) {
                SingleInstance cacheOwner(owner);
                const SingleInstance::HandOver handed = cacheOwner.handOver(request, 3000, kHandOverPatienceMs);
                if (handed == SingleInstance::HandOver::delivered) {
                    consoleLog(QStringLiteral("⚠️ Another instance detected during launch. This instance will terminate."));
                    return 0;
                }
                if (handed == SingleInstance::HandOver::noAnswer) {
                    unanswered = true;
                    break;
                }
            }
            first = instance.listen();
            // Listening here but with another live instance on the cache: never a second one.
            if (first && !instance.claimCache()) {
                first = false;
                unanswered = true;
            }
            break;
        }
        }
    }
    // A running instance that does not answer is never joined by a second one on the same
    // settings and recovery copies.
    if (unanswered || (!first && instance.anotherInstanceListens())) {
        tellRunningInstanceDoesNotAnswer();
        return 1;
    }
    if (first)
        consoleLog(QStringLiteral("✅ No other instances found - this is the first instance"));

    OrvintaApp app;
    quitOnTermination(&app);
    QObject::connect(&instance, &SingleInstance::requestReceived, &app, &OrvintaApp::handleHandOver);
    app.showMainWindow();
    app.appDelegate()->applicationDidFinishLaunching();

    // What this launch was given goes the road a later launch's hand-over takes: files, links,
    // and "--assistant" (the assistant component beside the window, at the configured address or
    // at "--assistant=ADDRESS").
    if (!request.isEmpty())
        QTimer::singleShot(0, &app, [&app, request]() { app.handleHandOver(request); });
    return application.exec();
}
