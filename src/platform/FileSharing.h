#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

// Sharing a file on a desktop without a system sharing picker: the nearest equivalents are
// offered instead (send it by e-mail as an attachment, copy the file for pasting into a file
// manager or a mail, show it in its folder).
class FileSharing
{
public:
    // Starts an external program without waiting; true when it could be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit FileSharing(Launcher launcher = {});

    bool emailFile(const QString &path) const;
    // Puts the file on the clipboard as a file (and its location as text).
    static void copyFileToClipboard(const QString &path);
    bool showInFolder(const QString &path) const;

    // A menu with the three ways to share `path`; failures are handed to `failed`.
    QMenu *makeMenu(const QString &path, QWidget *parent, const std::function<void(const QString &)> &failed) const;

private:
    Launcher m_launcher;
};
