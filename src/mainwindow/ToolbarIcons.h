#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPalette;

// The window's own line icons (SVG), drawn in a colour taken from the palette so they read on
// light and dark windows alike.
namespace ToolbarIcons {

QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);
// An icon in the palette's button text colour (dimmed when disabled).
QIcon icon(const QString &name, const QPalette &palette);

} // namespace ToolbarIcons
