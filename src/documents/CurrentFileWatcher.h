#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// Watches one file (the current document) for changes made by other programs. The watch is
// armed again after the file was replaced (an atomic save by another program removes the watched
// file); the folder is watched too, so a file that was briefly missing is found again. Events
// that come in a quick run are reported once, a moment after the last, so a writer has finished.
class CurrentFileWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int settleDelayMs = 150;

    explicit CurrentFileWatcher(QObject *parent = nullptr);

    // Watches `path` from now on (none: nothing).
    void watch(const std::optional<QString> &path);
    std::optional<QString> watchedPath() const { return m_path; }

signals:
    // Something happened to the watched file on disk; the listener compares what is there now
    // with what it knows.
    void changedOnDisk(const QString &path);

private:
    void rearm();
    void pathEvent();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    std::optional<QString> m_path;
};
