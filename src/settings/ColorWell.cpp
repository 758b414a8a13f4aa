#include "settings/ColorWell.h"

#include "platform/ScreenFit.h"

#include <algorithm>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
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
    // The colour dialog keeps one size, taller than a small screen: it sits in a window of its
    // own, shown whole where the screen has room; its picker scrolls when the screen is too
    // small for it, with OK and Cancel always in view below.
    auto *window = new QDialog(this); // goes away with the well
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *dialog = new QColorDialog(m_color);
    dialog->setWindowFlags(Qt::Widget);
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    window->setWindowTitle(dialog->windowTitle());
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(dialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *column = new QVBoxLayout(window);
    column->addWidget(scroll, 1);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::finished, window, &QDialog::done);
    connect(dialog, &QColorDialog::currentColorChanged, this, &ColorWell::take);
    connect(dialog, &QDialog::rejected, this, [this] { take(m_colorWhenOpened); });
    // Closed by its window (Escape, the title bar): as Cancel.
    connect(window, &QDialog::rejected, this, [this] { take(m_colorWhenOpened); });
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::take);
    m_dialog = dialog;
    // Room for the whole picker, where the screen has it: the window is sized for what the
    // picker asks for (the scroll area alone would ask for less, hiding its lower and right
    // parts behind scroll bars). Where the screen is too short, a scroll bar beside it.
    const QMargins margins = column->contentsMargins();
    const QSize picker = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
    QSize wanted(std::max(picker.width(), buttons->sizeHint().width()) + margins.left() + margins.right(),
                 picker.height() + column->spacing() + buttons->sizeHint().height() + margins.top() + margins.bottom());
    const QSize room = ScreenFit::fitted(window, wanted);
    if (room.height() < wanted.height())
        wanted.rwidth() += scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    window->resize(ScreenFit::fitted(window, wanted));
    window->open();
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
