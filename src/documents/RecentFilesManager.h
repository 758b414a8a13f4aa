#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

// The recent files list: absolute paths, most recent first.
class RecentFilesManager : public QObject
{
    Q_OBJECT
public:
    RecentFilesManager(const QString &key, int maximum, QObject *parent = nullptr);

    QStringList recentFiles() const { return m_recentFiles; }
    int maximum() const { return m_maximum; }
    void loadRecentFiles();

    std::function<void(const QString &)> onFileIndexed;
    std::function<void(const QString &)> onFileModified;
    std::function<void()> onRecentFilesChanged;

private:
    QString m_key;
    int m_maximum;
    QStringList m_recentFiles;
};
