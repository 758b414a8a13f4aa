#pragma once

#include <QAbstractButton>

// A small icon button of the left sidebar's mode switcher: 44 × 28, the accent colour behind a
// white icon while active, a faint tint while hovered, nothing otherwise. The whole rectangle
// takes clicks.
class ToolbarButton : public QAbstractButton
{
    Q_OBJECT
public:
    ToolbarButton(const QString &icon, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {44, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_active = false;
    bool m_hovered = false;
};
