#pragma once

#include <QPoint>
#include <QWidget>

// A thin handle that resizes a pane: a vertical strip dragged left and right (`Qt::Horizontal`)
// or a horizontal divider dragged up and down (`Qt::Vertical`). It shows the resize cursor while
// the pointer is over it or drags it (the cursor belongs to the widget, so it is always given
// back when the pointer leaves), and colours itself while hovered or dragged.
class ResizeHandleView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int thickness = 4;

    ResizeHandleView(Qt::Orientation dragDirection, QWidget *parent = nullptr);

    Qt::Orientation dragDirection() const { return m_direction; }
    bool isResizing() const { return m_resizing; }
    bool isHovering() const { return m_hovering; }

signals:
    void dragStarted();
    // The pointer's displacement since the press, along the drag direction.
    void dragMoved(int displacement);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHovering(bool on);
    int along(const QPointF &global) const;

    Qt::Orientation m_direction;
    bool m_resizing = false;
    bool m_hovering = false;
    int m_pressPosition = 0;
};
