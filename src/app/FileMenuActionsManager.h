#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>

class AppDelegate;

// The File menu's actions (new documents into folders, folder import, save completions).
class FileMenuActionsManager : public QObject
{
    Q_OBJECT
public:
    explicit FileMenuActionsManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;

    // Asks where to create a new document; once made it joins the sidebar (at root level, or in
    // the given folder) and becomes the current file. Returns at once.
    void newDocument(const std::optional<QUuid> &folderId = std::nullopt);
};
