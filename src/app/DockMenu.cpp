#include "app/DockMenu.h"

#include "platform/ConsoleLog.h"

#include <QFileInfo>
#include <QMenu>

namespace DockMenu {

QList<FixedItem> fixedItems()
{
    return {{QStringLiteral("New Document"), QStringLiteral("NewDocument"), QStringLiteral("--new-document")}};
}

QList<Item> items(const QStringList &recentFiles)
{
    QList<Item> list{{Item::Kind::NewDocument, fixedItems().first().title, {}}};
    if (recentFiles.isEmpty())
        return list;
    list.append({Item::Kind::Separator, {}, {}});
    const QStringList newest = recentFiles.mid(0, recentFileCount);
    for (auto it = newest.crbegin(); it != newest.crend(); ++it)
        list.append({Item::Kind::RecentFile, QFileInfo(*it).fileName(), *it});
    return list;
}

void fill(QMenu *menu, const QStringList &recentFiles, const std::function<void()> &newDocument,
          const std::function<void(const QString &)> &openRecentFile)
{
    for (const Item &item : items(recentFiles)) {
        switch (item.kind) {
        case Item::Kind::NewDocument:
            QObject::connect(menu->addAction(item.title), &QAction::triggered, menu, [newDocument]() { newDocument(); });
            break;
        case Item::Kind::Separator:
            menu->addSeparator();
            break;
        case Item::Kind::RecentFile: {
            // The title is a file name: a "&" in it is shown, not taken as a mnemonic.
            QAction *action = menu->addAction(QString(item.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
            action->setData(item.path);
            const QString path = item.path;
            QObject::connect(action, &QAction::triggered, menu, [openRecentFile, path]() { openRecentFile(path); });
            consoleLog(QStringLiteral("📋 Dock menu: Added recent file: ") + item.title);
            break;
        }
        }
    }
}

} // namespace DockMenu
