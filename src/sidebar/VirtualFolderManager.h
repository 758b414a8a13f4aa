#pragma once

#include "sidebar/VirtualFolder.h"

#include <QObject>
#include <QStringList>
#include <optional>

// Owner of the virtual folder tree and its stored form under one preference key.
class VirtualFolderManager : public QObject
{
    Q_OBJECT
public:
    explicit VirtualFolderManager(const QString &key, QObject *parent = nullptr);

    QString key() const { return m_key; }
    // Assigning does not save; edit operations save.
    QList<VirtualFolder> virtualFolders;

    void loadVirtualFolders(const QStringList &recentFiles);
    void saveVirtualFolders();
    void expandParentFolders(const QString &path);
    std::optional<QUuid> folderIdContainingFile(const QString &path) const;

private:
    QString m_key;
};
