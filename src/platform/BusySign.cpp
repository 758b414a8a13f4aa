/*
 * Shows a translucent 32-pixel turning sign in a WebView's top-right corner once the view has been
 * busy for showAfterMs, and hides it as soon as busy ends. The view's busyChanged signal drives
 * setBusy, which starts a single-shot delay timer. When that timer fires, the sign is placed,
 * shown and raised, and an 80 ms timer starts turning it. An event filter on the view keeps the
 * sign in its corner when the view is resized and above children added later.
 */
#include "platform/BusySign.h"

#include "platform/WebView.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kSize = 32;
constexpr int kMargin = 10;
} // namespace

BusySign::BusySign(WebView *view) : QWidget(view)
{
    setObjectName(QStringLiteral("busySign"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSize, kSize);
    setToolTip(tr("Working…"));
    hide();
    m_delay.setSingleShot(true);
    m_delay.setInterval(showAfterMs);
    connect(&m_delay, &QTimer::timeout, this, [this]() {
        place();
        show();
        raise();
        m_turn.start();
    });
    m_turn.setInterval(80);
    connect(&m_turn, &QTimer::timeout, this, [this]() {
        // Each 80 ms tick adds 30 degrees, so a full turn takes 12 ticks (960 ms); the modulo
        // keeps the angle between 0 and 330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    view->installEventFilter(this);
    connect(view, &WebView::busyChanged, this, &BusySign::setBusy);
    // Picks up a view that is already busy when the sign is made, so the delay starts without
    // waiting for the next signal.
    setBusy(view->isBusy());
}

void BusySign::setBusy(bool busy)
{
    if (busy) {
        // A repeated busy signal while waiting or shown does not restart the delay, so a stream of
        // them cannot push the sign back.
        if (!isVisible() && !m_delay.isActive())
            m_delay.start();
        return;
    }
    m_delay.stop();
    m_turn.stop();
    hide();
}

void BusySign::place()
{
    if (QWidget *view = parentWidget())
        move(view->width() - width() - kMargin, kMargin);
}

bool BusySign::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // the engine puts its own widgets into the view; the sign stays above them
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

void BusySign::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(rect(), 8, 8);
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF ring = QRectF(rect()).adjusted(8, 8, -8, -8);
    // Qt's angles are in sixteenths of a degree, counter-clockwise
    p.drawArc(ring, -m_angle * 16, 270 * 16);
}
