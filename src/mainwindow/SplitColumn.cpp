/*
 * Stacks two views in a column with a draggable divider between them, the top view taking a
 * fraction of the height the divider leaves. Every change of the fraction, the views or the size
 * runs place(). A drag works from the fraction recorded at its start, and the end of the drag
 * writes the fraction to the preferences and emits fractionStored.
 */
#include "mainwindow/SplitColumn.h"

#include "mainwindow/ResizeHandleView.h"
#include "platform/Preferences.h"

#include <QResizeEvent>
#include <cmath>

SplitColumn::SplitColumn(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splitColumn"));
    m_divider = new ResizeHandleView(Qt::Vertical, this);
    m_divider->setObjectName(QStringLiteral("splitDivider"));
    connect(m_divider, &ResizeHandleView::dragStarted, this, [this]() { m_fractionAtDragStart = m_fraction; });
    connect(m_divider, &ResizeHandleView::dragMoved, this, [this](int displacement) {
        // The displacement counts from the start of the drag, so it is added to the start
        // fraction: 40 pixels over 400 available turn 0.5 into 0.6. The floor of 1 avoids dividing
        // by zero.
        const int available = qMax(1, height() - ResizeHandleView::thickness);
        setFraction(m_fractionAtDragStart + double(displacement) / available);
    });
    connect(m_divider, &ResizeHandleView::dragEnded, this, [this]() {
        Preferences::standard().setValue(preferenceKey, m_fraction);
        emit fractionStored(m_fraction);
    });
}

void SplitColumn::setViews(QWidget *top, QWidget *bottom)
{
    m_top = top;
    m_bottom = bottom;
    for (QWidget *view : {top, bottom}) {
        if (view && view->parentWidget() != this)
            view->setParent(this);
        if (view)
            view->show();
    }
    place();
}

double SplitColumn::clampFraction(double fraction)
{
    // NaN or infinity falls back to the default; otherwise 0.95 becomes 0.8 and 0.1 becomes 0.2.
    if (!std::isfinite(fraction))
        return defaultFraction;
    return qBound(minimumFraction, fraction, maximumFraction);
}

void SplitColumn::setFraction(double fraction)
{
    m_fraction = clampFraction(fraction);
    place();
}

bool SplitColumn::isResizing() const
{
    return m_divider->isResizing();
}

void SplitColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SplitColumn::place()
{
    const int available = qMax(0, height() - ResizeHandleView::thickness);
    const int topHeight = qRound(available * m_fraction);
    if (m_top && m_top->parentWidget() == this)
        m_top->setGeometry(0, 0, width(), topHeight);
    m_divider->setGeometry(0, topHeight, width(), ResizeHandleView::thickness);
    m_divider->raise();
    // The bottom view takes what rounding leaves, so the three parts fill the height exactly: 401
    // available at 0.5 give 201 above and 200 below.
    if (m_bottom && m_bottom->parentWidget() == this)
        m_bottom->setGeometry(0, topHeight + ResizeHandleView::thickness, width(), available - topHeight);
}
