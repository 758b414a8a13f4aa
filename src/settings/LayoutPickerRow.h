#pragma once

#include <QWidget>

#include "settings/AppLayout.h"

// A layout choice: a small drawing of the layout's panes beside its name.
class LayoutPickerRow : public QWidget
{
    Q_OBJECT
public:
    LayoutPickerRow(AppLayout layout, int previewWidth, int previewHeight, QWidget *parent = nullptr);

    AppLayout layout() const { return m_layout; }

    // The name shown for a layout.
    static QString displayName(AppLayout layout);

    // One pane of a drawing: its share of the width and its opacity; a split pane holds a top
    // and a bottom half of different opacity.
    struct Pane
    {
        double widthFraction;
        double opacity;
        double bottomOpacity = -1; // ≥ 0: the pane is split into two halves
    };
    static QList<Pane> preview(AppLayout layout);
    // The pane rectangles for a drawing of the given size, 3 apart, left to right.
    static QList<QRectF> paneRects(AppLayout layout, const QSizeF &size);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppLayout m_layout;
};
