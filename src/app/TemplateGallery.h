#pragma once

#include <QList>
#include <QString>
#include <functional>

class QMenu;

// One example diagram of the "New From Template" submenu.
struct DiagramTemplate
{
    QString group;    // title of the submenu that holds it
    QString title;    // title of its menu item
    QString fileName; // name proposed when the new document is saved
    QString text;     // the whole document text
};

// The fixed table of example diagrams, bundled with the application, in menu order.
namespace TemplateGallery {

const QList<DiagramTemplate> &templates();

// Fills `menu` with one submenu per group and one item per example; choosing an item hands its
// example to `chosen`.
void fillMenu(QMenu *menu, const std::function<void(const DiagramTemplate &)> &chosen);

} // namespace TemplateGallery
