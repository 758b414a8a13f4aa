#include "settings/LayoutPickerRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The drawing of a layout's panes, in the accent colour on the control background.
class LayoutPreview : public QWidget
{
public:
    LayoutPreview(AppLayout layout, int width, int height, QWidget *parent) : QWidget(parent), m_layout(layout)
    {
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const QList<LayoutPickerRow::Pane> panes = LayoutPickerRow::preview(m_layout);
        const QList<QRectF> rects = LayoutPickerRow::paneRects(m_layout, QSizeF(size()));
        const QColor accent = palette().color(QPalette::Highlight);
        for (qsizetype i = 0; i < panes.size(); ++i) {
            QColor fill = accent;
            const QRectF r = rects.at(i);
            if (panes.at(i).bottomOpacity >= 0) {
                fill.setAlphaF(panes.at(i).opacity);
                painter.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), fill);
                fill.setAlphaF(panes.at(i).bottomOpacity);
                painter.fillRect(QRectF(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2), fill);
            } else {
                fill.setAlphaF(panes.at(i).opacity);
                painter.fillRect(r, fill);
            }
        }
    }

private:
    AppLayout m_layout;
};

} // namespace

LayoutPickerRow::LayoutPickerRow(AppLayout layout, int previewWidth, int previewHeight, QWidget *parent)
    : QWidget(parent), m_layout(layout)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new LayoutPreview(layout, previewWidth, previewHeight, this));
    auto *label = new QLabel(displayName(layout), this);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    // a long name takes a second line rather than widening the tab beyond its window
    label->setWordWrap(true);
    row->addWidget(label, 1);
    setCursor(Qt::PointingHandCursor);
}

void LayoutPickerRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

QString LayoutPickerRow::displayName(AppLayout layout)
{
    if (layout == AppLayout::leftSplitVertical)
        return QStringLiteral("Left Sidebar Split (File List/Code Editor) and Main Area");
    return AppLayouts::rawValue(layout);
}

QList<LayoutPickerRow::Pane> LayoutPickerRow::preview(AppLayout layout)
{
    switch (layout) {
    case AppLayout::mainOnly: return {{1.0, 0.7}};
    case AppLayout::leftAndMain: return {{0.35, 0.4}, {0.65, 0.7}};
    case AppLayout::leftMainRight: return {{0.28, 0.4}, {0.44, 0.7}, {0.28, 0.4}};
    case AppLayout::mainAndRight: return {{0.65, 0.7}, {0.35, 0.4}};
    case AppLayout::leftSplitVertical: return {{0.22, 0.4, 0.5}, {0.78, 0.7}};
    case AppLayout::codeEditorLeftMainAndFileListRight: return {{0.25, 0.5}, {0.5, 0.7}, {0.25, 0.4}};
    }
    return {};
}

QList<QRectF> LayoutPickerRow::paneRects(AppLayout layout, const QSizeF &size)
{
    // The shares fill the whole width and the 3-point gaps come on top: the row overflows a
    // little to the right, where the rounded clip cuts it.
    QList<QRectF> rects;
    double x = 0;
    for (const Pane &pane : preview(layout)) {
        const double width = pane.widthFraction * size.width();
        rects.append(QRectF(x, 0, width, size.height()));
        x += width + 3;
    }
    return rects;
}
