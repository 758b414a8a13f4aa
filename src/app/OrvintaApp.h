#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "app/SingleInstance.h"
#include "mainwindow/ContentView.h"
#include "settings/SettingsView.h"

class AppDelegate;
class AssistantWindow;
class MainWindowAdapters;



// The application: prepares the process-wide pieces, then shows the main window and owns the
// settings window.
class OrvintaApp : public QObject
{
    Q_OBJECT
public:
    explicit OrvintaApp(QObject *parent = nullptr);
    ~OrvintaApp() override;

    AppDelegate *appDelegate() const { return m_delegate; }
    ContentView *mainWindow() const { return m_mainWindow; }
    SettingsView *settingsWindow();

    void showMainWindow();
    void showSettings();
    // URLs delivered to the main window go to the deep link manager.
    void openURL(const QUrl &url);
    // Files and links handed over by a later launch (or given to this one): the main window
    // comes forward, files open through the URL handler, links go to the deep link manager.
    void handleHandOver(const SingleInstance::Request &request);
    // The assistant window at `address` (empty: the configured one), beside the main window.
    // While one is open at another address it stays, and the window says so.
    void openAssistant(const QString &address);
    AssistantWindow *assistantWindow() const { return m_assistant.get(); }

    // Creates the placeholder model store; returns false and sets `error` when it fails.
    static bool createModelContainer(QString *error);

private:
    AppDelegate *m_delegate = nullptr;
    MainWindowAdapters *m_windowAdapters = nullptr;
    QPointer<ContentView> m_mainWindow;
    QPointer<SettingsView> m_settingsWindow;
    std::unique_ptr<AssistantWindow> m_assistant;
    QString m_assistantAddress;
};
