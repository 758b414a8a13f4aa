#include "settings/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

ColorWell::ColorWell(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (m_dialog) {
        const QSignalBlocker blocker(m_dialog);
        m_dialog->setCurrentColor(color);
    }
    update();
}

QSize ColorWell::sizeHint() const
{
    return {44, 24};
}

void ColorWell::take(const QColor &color)
{
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

void ColorWell::openDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_colorWhenOpened = m_color;
    auto *dialog = new QColorDialog(m_color, this); // goes away with the well
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    connect(dialog, &QColorDialog::currentColorChanged, this, &ColorWell::take);
    connect(dialog, &QDialog::rejected, this, [this] { take(m_colorWhenOpened); });
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::take);
    m_dialog = dialog;
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);
    painter.fillPath(shape, palette().button());
    const QRectF inner = frame.adjusted(3, 3, -3, -3);
    QPainterPath swatch;
    swatch.addRoundedRect(inner, 3, 3);
    painter.save();
    painter.setClipPath(swatch);
    const int cell = 5;
    for (int y = 0; y * cell < inner.height(); ++y)
        for (int x = 0; x * cell < inner.width(); ++x)
            painter.fillRect(QRectF(inner.left() + x * cell, inner.top() + y * cell, cell, cell),
                             (x + y) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255));
    painter.fillRect(inner, m_color);
    painter.restore();
    // A faint edge keeps a colour close to the window's own visible.
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(swatch);
    painter.setPen(QPen(hasFocus() ? palette().highlight().color() : palette().mid().color(), 1));
    painter.drawPath(shape);
}
