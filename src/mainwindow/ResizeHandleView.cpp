/*
 * Draws and drives a resize handle. Hover events set its highlight, and a left press starts a
 * drag. Moves report the displacement along the drag axis, and release or disabling ends the drag,
 * emitting dragStarted, dragMoved and dragEnded.
 */
#include "mainwindow/ResizeHandleView.h"

#include <QMouseEvent>
#include <QPainter>

ResizeHandleView::ResizeHandleView(Qt::Orientation dragDirection, QWidget *parent)
    : QWidget(parent), m_direction(dragDirection)
{
    setCursor(dragDirection == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
    // Only the thickness across the drag axis is fixed; the other extent follows the layout.
    if (dragDirection == Qt::Horizontal)
        setFixedWidth(thickness);
    else
        setFixedHeight(thickness);
}

void ResizeHandleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor colour;
    // A drag shows at alpha 0.3, hover at 0.2.
    if (m_resizing || m_hovering) {
        colour = palette().color(QPalette::Highlight);
        colour.setAlphaF(m_resizing ? 0.3 : 0.2);
    } else {
        // A separator: the text colour, faint, readable on light and dark windows alike.
        colour = palette().color(QPalette::WindowText);
        colour.setAlphaF(0.15);
    }
    // The opaque Window fill comes first, so the translucent colour lies over it and not over
    // whatever is behind the handle.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(rect(), colour);
}

void ResizeHandleView::setHovering(bool on)
{
    if (m_hovering == on)
        return;
    m_hovering = on;
    update();
}

void ResizeHandleView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Entering and leaving during a drag keep the look the drag began with.
    if (!m_resizing)
        setHovering(true);
}

void ResizeHandleView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_resizing)
        setHovering(false);
}

int ResizeHandleView::along(const QPointF &global) const
{
    // Global coordinates keep the displacement steady while the handle itself moves with the pane
    // it resizes.
    return qRound(m_direction == Qt::Horizontal ? global.x() : global.y());
}

void ResizeHandleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPosition = along(event->globalPosition());
    m_resizing = true;
    update();
    emit dragStarted();
}

void ResizeHandleView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_resizing)
        return;
    // Example: a press at x 500 and a move to 460 give -40, which PaneArrangement turns into a
    // pane 40 wider.
    emit dragMoved(along(event->globalPosition()) - m_pressPosition);
}

void ResizeHandleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_resizing || event->button() != Qt::LeftButton)
        return;
    m_resizing = false;
    // The hover state is reset from the release point, since enter and leave were ignored during
    // the drag.
    setHovering(rect().contains(event->position().toPoint()));
    update();
    emit dragEnded();
}

void ResizeHandleView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A handle that is hidden or disabled mid-drag ends the drag, so nothing stays stuck.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_resizing) {
        m_resizing = false;
        m_hovering = false;
        emit dragEnded();
    }
}
