/*
 * Sets up the application's process-wide pieces and then creates its windows on demand. The
 * constructor makes sure the model store exists, or ends the process, before it obtains the
 * delegate and wires cloud sync, dictation and the window adapters to it. The main and settings
 * windows are made on first use and reused afterwards. A hand-over from another launch is routed
 * in a fixed order: reopen, files, links, new document, assistant, and then failure reports. The
 * assistant window is created only for an http or https address that has a host, and it is made
 * anew once the previous one is no longer visible.
 */
#include "app/OrvintaApp.h"
#include "platform/OutsideText.h"
#include "platform/PrivateFiles.h"

#include "accounts/AccountsSettingsView.h"
#include "accounts/AuthManager.h"
#include "accounts/DeepLinkManager.h"
#include "app/AppDelegate.h"
#include "app/AssistantServicesProvider.h"
#include "app/CloudSyncServices.h"
#include "app/MainWindowAdapters.h"
#include "app/QuitGuard.h"
#include "platform/ConsoleLog.h"
#include "platform/SafeLog.h"
#include "platform/AtomicFile.h"
#include "app/URLHandler.h"
#include "assistant/AssistantAddress.h"
#include "assistant/AssistantWindow.h"
#include "DeploymentSettings.h"
#include "mainwindow/ContentView.h"
#include "platform/Preferences.h"
#include "settings/SettingsView.h"

#include <QDir>
#include <QGuiApplication>
#include <QWindow>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

bool OrvintaApp::createModelContainer(QString *error)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A folder that could not be created but already exists still counts as success.
    if (!PrivateFiles::ensureFolder(dir) && !QFileInfo(dir).isDir()) {
        *error = QStringLiteral("cannot create ") + dir;
        return false;
    }
    const QString path = dir + QStringLiteral("/default.store");
    // An existing store is left as it is and is never rewritten.
    if (QFile::exists(path))
        return true;
    const QJsonObject store{{QStringLiteral("schemaVersion"), QStringLiteral("1.0.0")},
                            {QStringLiteral("models"), QJsonObject{{QStringLiteral("Item"), QJsonObject{}}}}};
    return PrivateFiles::write(path, QJsonDocument(store).toJson(), error);
}

OrvintaApp::OrvintaApp(QObject *parent) : QObject(parent)
{
    QString error;
    if (!createModelContainer(&error)) {
        std::fprintf(stderr, "Could not create ModelContainer: %s\n", qPrintable(error));
        // The process ends with status 1 before the delegate or any window exists.
        std::exit(1);
    }
    Preferences::standard().registerDefaults({{QStringLiteral("NSQuitAlwaysKeepsWindows"), false}});
    // The delegate is reused when one already exists; only a newly made one is parented to this
    // object.
    m_delegate = AppDelegate::shared() ? AppDelegate::shared() : new AppDelegate(this);
    setUpCloudSync(m_delegate);
    AssistantServicesProvider::setUpDictation(m_delegate);
    m_windowAdapters = new MainWindowAdapters(m_delegate, this);
    SettingsView::setAccountsViewFactory([]() { return new AccountsSettingsView(AuthManager::shared()); });
}

OrvintaApp::~OrvintaApp()
{
    // The assistant goes first, then the two windows; a window that has already been destroyed
    // leaves a null QPointer, and deleting null does nothing.
    m_assistant.reset();
    delete m_mainWindow;
    delete m_settingsWindow;
}

void OrvintaApp::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = new ContentView(m_windowAdapters->services());
        // Closing only hides the window, so the same ContentView and its state come back on the
        // next show.
        m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_mainWindow, &ContentView::settingsRequested, this, &OrvintaApp::showSettings);
        // Parented to the main window, so it is created once with the window and lives as long as
        // the window does.
        new QuitGuard(m_delegate, m_mainWindow);
    }
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    // An open dialog stays in front of the window it belongs to.
    if (QWindow *dialog = QGuiApplication::modalWindow()) {
        dialog->raise();
        dialog->requestActivate();
    }
}

SettingsView *OrvintaApp::settingsWindow()
{
    if (!m_settingsWindow)
        m_settingsWindow = new SettingsView(SettingsTab::general, 600);
    return m_settingsWindow;
}

void OrvintaApp::showSettings()
{
    SettingsView *view = settingsWindow();
    view->show();
    view->raise();
    view->activateWindow();
}

void OrvintaApp::openURL(const QUrl &url)
{
    consoleLog(QStringLiteral("🔐 Main window open-URL handler received: ") + describeUrlForLog(url));
    m_delegate->deepLinkManager()->handleDeepLink(url);
}

void OrvintaApp::handleHandOver(const SingleInstance::Request &request)
{
    consoleLog(QStringLiteral("📨 Hand-over received: ") + QString::number(request.files.size())
               + QStringLiteral(" files, ") + QString::number(request.urls.size()) + QStringLiteral(" links")
               + (request.assistant ? QStringLiteral(", the assistant window") : QString()));
    // A hand-over carrying nothing is treated as a reopen before the window comes forward.
    if (request.isEmpty())
        m_delegate->applicationShouldHandleReopen();
    showMainWindow();
    URLHandler *handler = m_delegate->urlHandler();
    // Each local file becomes a file URL and is handed on by itself; links follow after all files.
    for (const QString &file : request.files)
        handler->handleIncomingURL({QUrl::fromLocalFile(file)});
    for (const QUrl &url : request.urls)
        handler->handleIncomingURL({url});
    if (request.newDocument)
        m_delegate->dockMenuNewDocument();
    if (request.assistant)
        openAssistant(*request.assistant);
    for (const QString &link : request.malformedLinks)
        m_delegate->reportFailure(QStringLiteral("“%1” is not a valid link, so nothing was opened for it.")
                                      .arg(OutsideText::link(link)));
    for (const QString &option : request.unknownOptions)
        m_delegate->reportFailure(QStringLiteral("Orvinta does not know the option “%1”; it was left out. A file whose name "
                                                 "begins with “-” opens when it is there or after “--”.")
                                      .arg(OutsideText::oneLine(option, 80)));
}

void OrvintaApp::openAssistant(const QString &address)
{
    // An empty address falls back to the configured assistant page.
    const QString wanted = address.isEmpty() ? QString::fromUtf8(Deployment::assistantPageUrl) : address;
    // The assistant is a web page: the app's own pages, files and other schemes are not one,
    // and the window (and the page it shows, if any) stays as it is.
    const QUrl page(wanted.trimmed(), QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    // The scheme is lowered first, so "HTTPS" passes. A file URL or any address without a host is
    // refused.
    if (!page.isValid() || page.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_delegate->reportFailure(
            QStringLiteral("The assistant page must be a web address (http or https); %1 was not opened.").arg(AssistantAddress::shownWithoutSecrets(wanted)));
        return;
    }
    // A visible window is never replaced. The same address, judged by AssistantAddress::same
    // rather than by plain text, only brings it forward, while another address only raises a
    // notice.
    if (m_assistant && m_assistant->isVisible()) {
        if (AssistantAddress::same(wanted, m_assistantAddress)) {
            m_assistant->bringForward();
            return;
        }
        m_delegate->showNotice(AssistantAddress::otherPageNotice(m_assistantAddress, wanted));
        return;
    }
    // A window closed before is made anew for the address asked for.
    m_assistant = std::make_unique<AssistantWindow>(wanted, AssistantServicesProvider::servicesFor(m_delegate));
    m_assistantAddress = wanted;
    m_assistant->showBeside(m_mainWindow);
    consoleLog(QStringLiteral("🤖 Assistant window opened at ") + describeUrlForLog(QUrl(wanted)));
}
