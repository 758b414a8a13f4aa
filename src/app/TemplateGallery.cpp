/*
 * Loads the bundled example diagrams once and builds the template submenus from them. templates()
 * fills a function-local static on its first call, reading index.json from the resources and then
 * each listed entry's text. fillMenu walks that list in order and hands the chosen entry to the
 * caller's callback.
 */
#include "app/TemplateGallery.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

// Resources of a static library must be registered by hand.
static void initTemplateResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing bundled template %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QList<DiagramTemplate> loadTemplates()
{
    initTemplateResources();
    const QString dir = QStringLiteral(":/templates/");
    // The index must be a JSON array; anything else gives an empty array and so no templates. Each
    // entry's "file" names the resource whose text is read, while "fileName" is only carried along
    // as the proposed save name.
    const QJsonArray index = QJsonDocument::fromJson(readResource(dir + QStringLiteral("index.json")).toUtf8()).array();
    QList<DiagramTemplate> list;
    for (const QJsonValue &entry : index) {
        const QJsonObject o = entry.toObject();
        list.append({o.value(QStringLiteral("group")).toString(), o.value(QStringLiteral("title")).toString(),
                     o.value(QStringLiteral("fileName")).toString(),
                     readResource(dir + o.value(QStringLiteral("file")).toString())});
    }
    return list;
}

} // namespace

namespace TemplateGallery {

const QList<DiagramTemplate> &templates()
{
    static const QList<DiagramTemplate> list = loadTemplates();
    return list;
}

void fillMenu(QMenu *menu, const std::function<void(const DiagramTemplate &)> &chosen)
{
    // A single "&" in a menu title marks a mnemonic; the titles mean the character itself.
    const auto shown = [](QString title) { return title.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    QMenu *groupMenu = nullptr;
    QString group;
    for (const DiagramTemplate &entry : templates()) {
        // A new submenu starts whenever the group differs from the previous entry's, so only
        // neighbouring entries share one: groups A, A, B, A give three submenus, A, B and A.
        if (!groupMenu || group != entry.group) {
            group = entry.group;
            groupMenu = menu->addMenu(shown(entry.group));
        }
        QAction *item = groupMenu->addAction(shown(entry.title));
        QObject::connect(item, &QAction::triggered, item, [entry, chosen]() { chosen(entry); });
    }
}

} // namespace TemplateGallery
