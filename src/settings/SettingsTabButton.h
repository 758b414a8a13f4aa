#pragma once

#include <QAbstractButton>

// A tab item of the settings window's bars: a symbol and a title, drawn on a rounded
// background while selected. Stacked (symbol above title) for the window's tabs, in a line for
// the Advanced tab's sub-tabs. Colours come from the window's palette, so the item follows the
// desktop's light or dark look.
class SettingsTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Arrangement { stacked, inLine };

    SettingsTabButton(const QString &title, const QString &iconName, Arrangement arrangement,
                      QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_iconName;
    Arrangement m_arrangement;
    bool m_keyboardFocus = false;
};

// A symbol of the desktop's icon theme tinted with one colour (none when the theme lacks it).
QPixmap tintedSymbol(const QString &iconName, int size, const QColor &color, qreal devicePixelRatio);
