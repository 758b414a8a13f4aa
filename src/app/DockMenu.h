#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

// The application's launcher menu: "New Document", then the five newest recent files with the
// newest last. Desktops without a dock offer the fixed items as the desktop entry's actions and
// the recent files through their shared recent documents list, which the delegate keeps
// (DesktopRecentDocuments); a document chosen there comes back as a second launch with its path.
namespace DockMenu {

struct Item
{
    enum class Kind { NewDocument, Separator, RecentFile };
    Kind kind;
    QString title;
    QString path; // recent files only
};

// How many recent files the menu shows.
inline constexpr int recentFileCount = 5;

QList<Item> items(const QStringList &recentFiles);
// The items that never change, with the desktop entry's action name of each.
struct FixedItem
{
    QString title;
    QString desktopAction;
    QString argument; // the command-line option the action starts the application with
};
QList<FixedItem> fixedItems();

// Fills `menu` with `items(recentFiles)`.
void fill(QMenu *menu, const QStringList &recentFiles, const std::function<void()> &newDocument,
          const std::function<void(const QString &path)> &openRecentFile);

} // namespace DockMenu
