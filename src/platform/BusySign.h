#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class WebView;

// A small turning sign in the corner of a page's view, shown while the page has been behind
// what it was asked (loading, a text or a drawing not yet in place) for more than a second,
// and hidden as soon as it has caught up.
class BusySign : public QWidget
{
    Q_OBJECT
public:
    explicit BusySign(WebView *view);

    static constexpr int showAfterMs = 1000;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBusy(bool busy);
    void place();

    QTimer m_delay;
    QTimer m_turn;
    int m_angle = 0;
};
