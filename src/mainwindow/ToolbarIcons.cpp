/*
 * Loads an SVG icon from the resources, recolours and resizes it by text substitution, and renders
 * it to a pixmap at the device's pixel ratio. A missing file or an SVG that does not render gives
 * a null pixmap. icon() builds a QIcon from such pixmaps at ratios 1 and 2, for the normal and
 * disabled states.
 */
#include "mainwindow/ToolbarIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace ToolbarIcons {

QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio)
{
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // Only an SVG that spells out currentColor and the 20 by 20 size literally is recoloured and
    // resized: size 16 at ratio 2 gives 32 pixels.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    const int pixels = qRound(size * devicePixelRatio);
    svg.replace("width=\"20\" height=\"20\"", QStringLiteral("width=\"%1\" height=\"%1\"").arg(pixels).toLatin1());
    QImage image = QImage::fromData(svg, "SVG");
    if (image.isNull())
        return {};
    // The hex name carries no alpha, so translucency is applied by painting at that opacity.
    if (colour.alphaF() < 1.0) {
        QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(colour.alphaF());
        painter.drawImage(0, 0, image);
        painter.end();
        image = faded;
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(const QString &name, const QPalette &palette)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(pixmap(name, palette.color(QPalette::Active, QPalette::ButtonText), 18, ratio), QIcon::Normal);
        icon.addPixmap(pixmap(name, palette.color(QPalette::Disabled, QPalette::ButtonText), 18, ratio), QIcon::Disabled);
    }
    return icon;
}

} // namespace ToolbarIcons
