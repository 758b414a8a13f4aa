#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class AppDelegate;

// The File menu's actions (new documents into folders, folder import, save completions).
class FileMenuActionsManager : public QObject
{
    Q_OBJECT
public:
    explicit FileMenuActionsManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;

    // Folder import limits: a file directly inside the chosen folder has depth 1.
    static constexpr int importMaximumDepth = 3;
    static constexpr int importMaximumCount = 100;

    // Asks where to create a new document; once made it joins the sidebar (at root level, or in
    // the given folder) and becomes the current file. Returns at once.
    void newDocument(const std::optional<QUuid> &folderId = std::nullopt);

    // Creates a new document from a template text, proposing `fileName`.
    void newFromTemplate(const QString &text, const QString &fileName);

    // Asks for a folder ("Open Folder...") and imports it.
    void openFolder();
    // Imports the diagram files of `folder` into the top-level virtual folder of its name
    // (created when there is none), subfolders nested as on disk. Answers how many files were
    // placed; a folder without diagram files imports nothing and creates no folder.
    int importFolder(const QString &folder);

    // The folder panel; tests replace it. The completion gets the chosen folder or none.
    using FolderPanel = std::function<void(std::function<void(std::optional<QString>)>)>;
    static void setFolderPanel(FolderPanel panel);
};
