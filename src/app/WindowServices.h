#pragma once

#include "mainwindow/MainWindowHost.h"

#include <QPointer>

class AppDelegate;

// The main window's MainWindowHost over the delegate: the title's inputs, failures, the road
// that opens a dropped file, exporting and the menu bar, all through the delegate's public API
// and the menu manager. With the delegate gone the answers are empty and the commands do nothing.
class WindowServices : public MainWindowHost
{
    Q_OBJECT
public:
    explicit WindowServices(AppDelegate *delegate, QObject *parent = nullptr);

    std::optional<QString> currentFilePath() const override;
    QStringList knownFilePaths() const override;
    bool isCurrentDocumentModified() const override;
    std::optional<QString> virtualFolderLoadProblem() const override;
    std::optional<QString> takePreferencesLoadProblem() override;
    void reportFailure(const QString &message) override;
    void reportLastingFailure(const QString &message) override;
    void showNotice(const QString &message) override;
    bool openDocumentAtPath(const QString &path) override;
    void addFilesToSidebar(const QStringList &paths) override;
    void exportCurrentFile(const QString &format) override;
    void populateMenuBar(QMenuBar *bar) override;

private:
    QPointer<AppDelegate> m_delegate;
};
