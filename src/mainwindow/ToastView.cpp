#include "mainwindow/ToastView.h"

#include "mainwindow/NoticePlacement.h"
#include "mainwindow/NoticeSource.h"
#include "platform/OutsideText.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QStringList flagOrder = {QStringLiteral("showExportLoadingToast"), QStringLiteral("showExportSuccessToast"),
                               QStringLiteral("showExportErrorToast"), QStringLiteral("showSaveSuccessToast")};
}

ToastView::ToastView(NoticeSource *source, QWidget *parent) : QWidget(parent), m_source(source), m_window(parent)
{
    setObjectName(QStringLiteral("toast"));
    hide();
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this]() { close(true); });
    m_spinTimer.setInterval(80);
    connect(&m_spinTimer, &QTimer::timeout, this, [this]() {
        m_spinStep = (m_spinStep + 1) % 12;
        update();
    });
    m_placeTimer.setSingleShot(true);
    m_placeTimer.setInterval(0);
    connect(&m_placeTimer, &QTimer::timeout, this, [this]() {
        if (!m_notice || isHidden())
            return;
        place();
        raise();
    });
    connect(source, &NoticeSource::flagsChanged, this, &ToastView::refresh);
    connect(source, &NoticeSource::noticeRequested, this, [this](const QString &message, bool error, bool lasting) {
        Notice notice;
        notice.kind = error ? Kind::failure : Kind::message;
        // Messages name files: a name's bidirectional controls show as what they are.
        notice.title = OutsideText::visibleControls(message);
        notice.durationMs = lasting ? 0 : error ? errorVisibleMs : noticeVisibleMs;
        notice.tapCloses = true;
        if (lasting)
            notice.subtitle = dismissHint;
        // A message being read is not replaced: the next one waits for it. A lasting one makes
        // way and comes back afterwards; it takes the box from nothing shown but another lasting
        // one, and waits behind the messages that wait already.
        const bool shown = m_notice && !isHidden();
        if (shown && m_notice->flag.isEmpty() && !isLasting(*m_notice))
            m_pending.append(notice);
        else if (lasting && ((shown && !isLasting(*m_notice)) || !m_pending.isEmpty()))
            m_pending.append(notice);
        else
            showNotice(notice);
    });
    // A message that no longer holds goes, whether shown or waiting to come back: one pushed
    // aside never returns to say what has stopped being true.
    connect(source, &NoticeSource::noticeWithdrawn, this, [this](const QString &withdrawn) {
        const QString message = OutsideText::visibleControls(withdrawn);
        m_pending.removeIf([&message](const Notice &waiting) { return waiting.flag.isEmpty() && waiting.title == message; });
        if (m_notice && m_notice->flag.isEmpty() && m_notice->title == message)
            close(false);
    });
    connect(source, &NoticeSource::noticeRevised, this, [this](const QString &revised, const QString &now) {
        const QString message = OutsideText::visibleControls(revised);
        for (Notice &waiting : m_pending)
            if (waiting.flag.isEmpty() && waiting.title == message)
                waiting.title = OutsideText::visibleControls(now);
        if (m_notice && m_notice->flag.isEmpty() && m_notice->title == message && !isHidden()) {
            m_notice->title = OutsideText::visibleControls(now);
            place();
            update();
        }
    });
    parent->installEventFilter(this);
}

ToastView::Notice ToastView::noticeForFlag(const QString &flag) const
{
    if (flag == flagOrder[0])
        return {Kind::progress, QStringLiteral("Generating PDF..."), {}, 0, false, flag};
    if (flag == flagOrder[1])
        return {Kind::done, QStringLiteral("PDF Generated"), QStringLiteral("Ready to save"), 2000, true, flag};
    if (flag == flagOrder[2]) {
        const auto message = m_source->exportErrorMessage();
        return {Kind::failure, QStringLiteral("Export Failed"),
                message && !message->isEmpty() ? *message : QStringLiteral("Failed to generate PDF"), 3000, true, flag};
    }
    return {Kind::done, QStringLiteral("Saved"), {}, 1500, true, flag};
}

std::optional<ToastView::Notice> ToastView::currentNotice() const
{
    return isVisible() || !isHidden() ? m_notice : std::nullopt;
}

void ToastView::refresh()
{
    // A shown flag notice whose flag went down goes away.
    if (m_notice && !m_notice->flag.isEmpty() && !m_source->isFlagRaised(m_notice->flag))
        close(false);
    // The first raised flag that is not already shown takes the box; a newer raise wins.
    for (auto it = flagOrder.crbegin(); it != flagOrder.crend(); ++it) {
        if (!m_source->isFlagRaised(*it))
            continue;
        if (m_notice && m_notice->flag == *it)
            return;
        showNotice(noticeForFlag(*it));
        return;
    }
}

bool ToastView::isLasting(const Notice &notice)
{
    return notice.flag.isEmpty() && notice.durationMs == 0;
}

void ToastView::showNotice(const Notice &notice)
{
    // A message gives way for a while (to a flag's notice, or a lasting one to anything) and
    // shows again once the other one is gone, so a failure pushed aside by "Saved" is still read.
    if (m_notice && m_notice->flag.isEmpty() && !isHidden())
        m_pending.prepend(*m_notice);
    // A flag notice that gives way to another keeps its flag up only while it lasts on its own
    // (the progress flag belongs to the export).
    if (m_notice && !m_notice->flag.isEmpty() && m_notice->flag != notice.flag && m_notice->durationMs > 0)
        m_source->lowerFlag(m_notice->flag);
    m_notice = notice;
    if (notice.durationMs > 0)
        m_hideTimer.start(notice.durationMs);
    else
        m_hideTimer.stop();
    if (notice.kind == Kind::progress)
        m_spinTimer.start();
    else
        m_spinTimer.stop();
    place();
    show();
    raise();
    update();
}

QRect ToastView::coveredByDialogs()
{
    QRect covered;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == m_window || !widget->isVisible() || !widget->isModal())
            continue;
        if (!m_watchedDialogs.contains(widget)) {
            m_watchedDialogs.append(widget);
            widget->installEventFilter(this);
        }
        const QRect frame = widget->frameGeometry();
        covered |= QRect(m_window->mapFromGlobal(frame.topLeft()), frame.size());
    }
    m_watchedDialogs.removeAll(nullptr);
    return covered;
}

void ToastView::close(bool lowering)
{
    m_hideTimer.stop();
    m_spinTimer.stop();
    const std::optional<Notice> closing = m_notice;
    m_notice.reset();
    hide();
    if (lowering && closing && !closing->flag.isEmpty() && m_source->isFlagRaised(closing->flag))
        m_source->lowerFlag(closing->flag);
    if (!m_pending.isEmpty()) {
        showNotice(m_pending.takeFirst());
        return;
    }
    // Another raised flag shows next.
    refresh();
}

void ToastView::mousePressEvent(QMouseEvent *event)
{
    if (m_notice && m_notice->tapCloses)
        close(true);
    event->accept();
}

void ToastView::place()
{
    if (!m_notice)
        return;
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const QFontMetrics sub(font());
    const int margin = NoticePlacement::margin;
    const int wanted = qMax(title.horizontalAdvance(m_notice->title), sub.horizontalAdvance(m_notice->subtitle));
    const auto textHeight = [&](int textWidth) {
        const int titleHeight =
            title.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_notice->title).height();
        const int subHeight = m_notice->subtitle.isEmpty()
            ? 0 : sub.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_notice->subtitle).height() + 4;
        return titleHeight + subHeight + 32;
    };
    const bool mark = m_notice->kind != Kind::message;
    // The notice stays within the area it is given, however small: in a narrow one its text takes
    // the whole width, in a low one the mark goes first, then what does not fit of the text.
    bool showsMark = mark;
    const auto fitIn = [&](const QSize &area) {
        const int widest = qMax(1, area.width() - 2 * margin);
        const int highest = qMax(1, area.height() - 2 * margin);
        int textWidth = qMin(qMin(qMax(160, area.width() - 160), wanted), qMax(1, widest - 48));
        if (textHeight(textWidth) > highest)
            textWidth = qMin(wanted, qMax(1, widest - 48));
        showsMark = mark && textHeight(textWidth) + 44 <= highest;
        const int w = qMin(widest, qMax(180, textWidth + 48));
        const int h = qMin(highest, (showsMark ? 44 : 0) + textHeight(textWidth));
        return NoticePlacement::Fit{QSize(w, h), textHeight(textWidth) <= highest && textWidth + 48 <= widest};
    };
    const QRect area = NoticePlacement::area(m_window->rect(), coveredByDialogs(), fitIn);
    const NoticePlacement::Fit fit = fitIn(area.size());
    m_showsMark = showsMark;
    setGeometry(NoticePlacement::centredIn(area, fit.size));
}

void ToastView::paintEvent(QPaintEvent *)
{
    if (!m_notice)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    painter.fillPath(box, dark ? QColor(44, 44, 48, 240) : QColor(250, 250, 252, 245));
    painter.setPen(QColor(dark ? 255 : 0, dark ? 255 : 0, dark ? 255 : 0, 40));
    painter.drawPath(box);
    const QColor text = dark ? QColor(240, 240, 240) : QColor(28, 28, 30);
    int y = 16;
    if (m_showsMark) {
        const QRectF markRect(width() / 2.0 - 16, y, 32, 32);
        QPen pen(text, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (m_notice->kind == Kind::progress) {
            for (int i = 0; i < 12; ++i) {
                QColor c = text;
                c.setAlphaF(0.15 + 0.85 * ((i + 12 - m_spinStep) % 12) / 11.0);
                pen.setColor(c);
                painter.setPen(pen);
                painter.save();
                painter.translate(markRect.center());
                painter.rotate(i * 30);
                painter.drawLine(QPointF(0, -9), QPointF(0, -15));
                painter.restore();
            }
        } else {
            const QColor colour = m_notice->kind == Kind::done ? QColor(52, 168, 83) : QColor(214, 48, 49);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(markRect);
            pen.setColor(Qt::white);
            painter.setPen(pen);
            const QPointF c = markRect.center();
            if (m_notice->kind == Kind::done)
                painter.drawPolyline(QPolygonF({c + QPointF(-8, 0), c + QPointF(-2, 6), c + QPointF(8, -6)}));
            else {
                painter.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
                painter.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
            }
        }
        y += 44;
    }
    QFont titleFont = font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(text);
    const QRect titleRect(24, y, width() - 48, height() - y - 16);
    QRect used;
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_notice->title, &used);
    if (!m_notice->subtitle.isEmpty()) {
        QColor secondary = text;
        secondary.setAlphaF(0.7);
        painter.setPen(secondary);
        painter.setFont(font());
        painter.drawText(QRect(24, used.bottom() + 4, width() - 48, height() - used.bottom() - 8),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_notice->subtitle);
    }
}

bool ToastView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    // A dialog opened over the window, moved, resized or gone: the notice goes to the part of
    // the window left free, once the dialog's coming or going has settled.
    const QEvent::Type type = event->type();
    const bool windowBlocking = watched == m_window && (type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked);
    const bool dialogChange = watched != m_window
        && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize);
    if ((windowBlocking || dialogChange) && m_notice && !isHidden())
        m_placeTimer.start();
    return QWidget::eventFilter(watched, event);
}
