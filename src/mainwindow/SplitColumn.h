#pragma once

#include <QPointer>
#include <QWidget>

class ResizeHandleView;

// The left column's split arrangement: the file list above the editor page with a 4-pixel
// divider between them. The file list gets `fraction` of the height left beside the divider,
// the editor the rest, so the three fill the column exactly. Dragging the divider moves the
// fraction within 0.2 to 0.8; the end of a drag stores it.
class SplitColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minimumFraction = 0.2;
    static constexpr double maximumFraction = 0.8;
    static constexpr double defaultFraction = 0.5;
    static inline const QString preferenceKey = QStringLiteral("leftSidebarSplitHeight");

    explicit SplitColumn(QWidget *parent = nullptr);

    // Takes the two views into the column (they are reparented here).
    void setViews(QWidget *top, QWidget *bottom);
    QWidget *topView() const { return m_top; }
    QWidget *bottomView() const { return m_bottom; }
    ResizeHandleView *divider() const { return m_divider; }

    double fraction() const { return m_fraction; }
    // Kept within the limits.
    void setFraction(double fraction);
    static double clampFraction(double fraction);
    bool isResizing() const;

signals:
    void fractionStored(double fraction);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_top;
    QPointer<QWidget> m_bottom;
    ResizeHandleView *m_divider;
    double m_fraction = defaultFraction;
    double m_fractionAtDragStart = defaultFraction;
};
