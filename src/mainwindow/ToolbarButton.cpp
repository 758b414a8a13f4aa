/*
 * Paints a fixed-size button that takes no focus, from a named icon. Its look comes from two
 * flags: active, set from outside, and hovered, tracked by the enter and leave events. A change to
 * either flag repaints the button.
 */
#include "mainwindow/ToolbarButton.h"

#include "mainwindow/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>

ToolbarButton::ToolbarButton(const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setFixedSize(44, 28);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ToolbarButton::setActive(bool active)
{
    // Returning when nothing changes spares a repaint and a tooltip reset.
    if (m_active == active)
        return;
    m_active = active;
    setToolTip(active ? QStringLiteral("Active") : QString());
    update();
}

void ToolbarButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void ToolbarButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void ToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor symbol = palette().color(QPalette::WindowText);
    if (m_active) {
        painter.fillPath(shape, palette().color(QPalette::Highlight));
        symbol = palette().color(QPalette::HighlightedText);
    } else {
        // An inactive icon is dimmed to 65%, and the hover tint (text colour at 10%) is drawn only
        // on an inactive button.
        symbol.setAlphaF(0.65);
        if (m_hovered) {
            QColor tint = palette().color(QPalette::WindowText);
            tint.setAlphaF(0.1);
            painter.fillPath(shape, tint);
        }
    }
    const int side = 16;
    const QPixmap icon = ToolbarIcons::pixmap(m_icon, symbol, side, devicePixelRatioF());
    // Centred: in 44 by 28, a 16-pixel icon sits at 14, 6.
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2, icon);
}
