#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

class QMenuBar;

// What the main window asks of the application: what its title shows, the one road that opens a
// file (for drops), the sidebar's root files, failures to show, exporting, and the menu bar's
// commands. The application layer implements it over its delegate (WindowServices in src/app)
// and hands it in through MainWindowServices.
class MainWindowHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The title: the current file, the files known to the application (their names tell files
    // of the same name apart), and whether the current document carries unsaved text.
    virtual std::optional<QString> currentFilePath() const = 0;
    virtual QStringList knownFilePaths() const = 0;
    virtual bool isCurrentDocumentModified() const = 0;

    // Where the last load kept an unreadable stored folder tree, with the reason.
    virtual std::optional<QString> virtualFolderLoadProblem() const = 0;
    // What the window says of a settings file that could not be read at start (naming where it
    // was kept); given once, later calls give nothing.
    virtual std::optional<QString> takePreferencesLoadProblem() = 0;
    // A failure shown in the window (and logged).
    virtual void reportFailure(const QString &message) = 0;
    // A failure that stays in the window until the user closes it (and logged).
    virtual void reportLastingFailure(const QString &message) = 0;
    // A message shown in the window for a while.
    virtual void showNotice(const QString &message) = 0;

    // Makes the file current (false when it could not be read; the window then says why).
    virtual bool openDocumentAtPath(const QString &path) = 0;
    // Places files at root level of the sidebar (nothing for one the tree already holds), with
    // one write of the tree and one rebuild of the list for them all.
    virtual void addFilesToSidebar(const QStringList &paths) = 0;
    virtual void exportCurrentFile(const QString &format) = 0;

    // Fills the window's menu bar with the application's menus.
    virtual void populateMenuBar(QMenuBar *bar) = 0;

signals:
    // Something the title shows changed.
    void titleInputsChanged();
};
