#include "mainwindow/ToastView.h"

#include "app/AppDelegate.h"

#include <QEvent>

ToastView::ToastView(AppDelegate *delegate, QWidget *parent) : QLabel(parent), m_delegate(delegate)
{
    setObjectName(QStringLiteral("toast"));
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMargin(10);
    hide();
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this]() {
        m_showingMessage = false;
        if (showNextMessage())
            return;
        hide();
        // A notice that went away clears its flag.
        if (m_delegate->showExportSuccessToast())
            m_delegate->setShowExportSuccessToast(false);
        if (m_delegate->showExportErrorToast())
            m_delegate->setShowExportErrorToast(false);
        if (m_delegate->showSaveSuccessToast())
            m_delegate->setShowSaveSuccessToast(false);
    });
    connect(delegate, &AppDelegate::toastsChanged, this, &ToastView::update);
    // Messages wait for each other, so a failure is never replaced before it could be read.
    connect(delegate, &AppDelegate::noticeRequested, this, [this](const QString &message, bool error) {
        m_pending.append({message, error});
        if (!m_showingMessage)
            showNextMessage();
    });
    parent->installEventFilter(this);
}

bool ToastView::showNextMessage()
{
    if (m_pending.isEmpty())
        return false;
    const auto [message, error] = m_pending.takeFirst();
    showText(message, error, false);
    // Failures and notices name a file and a reason: long enough to be read.
    m_hideTimer.start(error ? errorVisibleMs : noticeVisibleMs);
    m_showingMessage = true;
    return true;
}

void ToastView::update()
{
    if (m_showingMessage) {
        // A failed export waits its turn; the passing notices are left out.
        const QString failure = m_delegate->exportErrorMessage().value_or(QStringLiteral("Export failed"));
        if (m_delegate->showExportErrorToast() && !m_pending.contains(QPair<QString, bool>(failure, true)))
            m_pending.append({failure, true});
        return;
    }
    if (m_delegate->showExportErrorToast())
        showText(m_delegate->exportErrorMessage().value_or(QStringLiteral("Export failed")), true, false);
    else if (m_delegate->showExportLoadingToast())
        showText(QStringLiteral("Exporting PDF…"), false, true);
    else if (m_delegate->showExportSuccessToast())
        showText(QStringLiteral("Export complete"), false, false);
    else if (m_delegate->showSaveSuccessToast())
        showText(QStringLiteral("Saved"), false, false);
    else if (!m_hideTimer.isActive())
        hide();
}

void ToastView::showText(const QString &text, bool error, bool sticky)
{
    setText(text);
    setStyleSheet(error ? QStringLiteral("QLabel#toast { background: rgba(176, 32, 32, 230); color: white; border-radius: 8px; }")
                        : QStringLiteral("QLabel#toast { background: rgba(32, 32, 36, 220); color: white; border-radius: 8px; }"));
    // One line when it fits the window, else wrapped to the window's width.
    setWordWrap(false);
    adjustSize();
    const int limit = parentWidget() ? qMax(200, parentWidget()->width() - 80) : width();
    if (width() > limit) {
        setWordWrap(true);
        resize(limit, heightForWidth(limit));
    }
    place();
    show();
    raise();
    if (sticky)
        m_hideTimer.stop();
    else
        m_hideTimer.start(visibleMs);
}

void ToastView::place()
{
    if (!parentWidget())
        return;
    const QSize area = parentWidget()->size();
    move((area.width() - width()) / 2, area.height() - height() - 24);
}

bool ToastView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
