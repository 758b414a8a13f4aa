#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <QColorDialog>

// A colour well: shows its colour (over a checkerboard, so opacity shows) and opens a colour
// dialog with opacity when clicked. Every colour taken in the dialog is reported at once;
// cancelling the dialog goes back to the colour it opened with.
class ColorWell : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ColorWell(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Shows a colour without reporting it.
    void setColor(const QColor &color);

    // The open dialog's colour picker, if any (its window, with OK and Cancel, is its parent's).
    QColorDialog *dialog() const { return m_dialog; }

    QSize sizeHint() const override;

signals:
    // A colour the user chose.
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openDialog();
    void take(const QColor &color);

    QColor m_color;
    QColor m_colorWhenOpened;
    QPointer<QColorDialog> m_dialog;
};
