/*
 * Offers three ways to share a file: e-mail, a clipboard copy and showing its folder. The e-mail
 * and folder actions start desktop helper programs through a launcher that can be replaced, and
 * their result only says whether the helper could be started. makeMenu bundles all three into a
 * menu that deletes itself, and reports launch failures through a callback.
 */
#include "platform/FileSharing.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

FileSharing::FileSharing(Launcher launcher) : m_launcher(std::move(launcher))
{
    // An empty launcher falls back to a detached QProcess start, so m_launcher can always be
    // called afterwards.
    if (!m_launcher)
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

bool FileSharing::emailFile(const QString &path) const
{
    // The file name becomes the subject and the full path the attachment; true only means
    // xdg-email started, not that mail was sent.
    return m_launcher(QStringLiteral("xdg-email"),
                      {QStringLiteral("--subject"), QFileInfo(path).fileName(), QStringLiteral("--attach"), path});
}

void FileSharing::copyFileToClipboard(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    auto *data = new QMimeData;
    data->setUrls({url});
    // File managers of GNOME and its relatives paste files from this form.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    // The path as plain text serves targets that accept nothing but text.
    data->setText(path);
    QGuiApplication::clipboard()->setMimeData(data);
}

bool FileSharing::showInFolder(const QString &path) const
{
    // The containing directory is opened, not the file itself.
    return m_launcher(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

QMenu *FileSharing::makeMenu(const QString &path, QWidget *parent, const std::function<void(const QString &)> &failed) const
{
    auto *menu = new QMenu(parent);
    // Closing the menu deletes it, so the caller does not have to own it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers capture a copy, so they still work after this FileSharing is gone; the menu may
    // outlive it.
    const FileSharing self = *this;
    QObject::connect(menu->addAction(QStringLiteral("Email...")), &QAction::triggered, menu, [self, path, failed]() {
        if (!self.emailFile(path) && failed)
            failed(QStringLiteral("No e-mail program could be started to send ") + QFileInfo(path).fileName() + QLatin1Char('.'));
    });
    // Copying has no failure to report, so this action takes no callback.
    QObject::connect(menu->addAction(QStringLiteral("Copy File")), &QAction::triggered, menu,
                     [path]() { copyFileToClipboard(path); });
    QObject::connect(menu->addAction(QStringLiteral("Show in Folder")), &QAction::triggered, menu, [self, path, failed]() {
        if (!self.showInFolder(path) && failed)
            failed(QStringLiteral("The folder of ") + QFileInfo(path).fileName() + QStringLiteral(" could not be shown."));
    });
    return menu;
}
