/*
 * Builds the toolbar's zoom row and drives the diagram page's zoom through page scripts. A button
 * click goes through choose(), which applies the zoom with setZoom() and posts ZoomLevelDidChange
 * with this widget as sender. Notices from other senders are applied the same way, and this
 * widget's own notices are skipped. The label follows a ZoomLevelObserver, which is told to read
 * again after each change. Observation starts on show, when the index view is set, or when the
 * host's views change, and it stops on hide.
 */
#include "webbridge/ZoomControlsToolbar.h"

#include "platform/NotificationCenter.h"
#include "platform/PageLiteral.h"
#include "webbridge/PageBridgeHost.h"
#include "webbridge/ZoomLevelObserver.h"
#include "webbridge/ZoomManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <cmath>

namespace {

// Uses the theme's icon when the theme has one, else the `fallbackText` text; the help text serves
// as both tooltip and accessible name.
QToolButton *makeButton(QWidget *parent, const QString &iconName, const QString &fallbackText, const QString &help)
{
    auto *button = new QToolButton(parent);
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        button->setText(fallbackText);
    else
        button->setIcon(icon);
    QFont font = button->font();
    font.setPointSize(14);
    button->setFont(font);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

} // namespace

ZoomControlsToolbar::ZoomControlsToolbar(PageBridgeHost *host, QWidget *parent)
    : QWidget(parent), m_host(host), m_observer(new ZoomLevelObserver(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_zoomIn = makeButton(this, QStringLiteral("zoom-in"), QStringLiteral("+"), QStringLiteral("Zoom In"));
    m_zoomOut = makeButton(this, QStringLiteral("zoom-out"), QStringLiteral("−"), QStringLiteral("Zoom Out"));
    m_reset = makeButton(this, QStringLiteral("zoom-original"), QStringLiteral("↺"), QStringLiteral("Reset Zoom"));
    m_label = new QLabel(percentText(m_observer->zoomLevel()), this);
    QFont font = m_label->font();
    font.setPointSize(12);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    m_label->setMinimumWidth(40);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    for (QWidget *w : {static_cast<QWidget *>(m_zoomIn), static_cast<QWidget *>(m_zoomOut),
                       static_cast<QWidget *>(m_reset), static_cast<QWidget *>(m_label)})
        row->addWidget(w, 0, Qt::AlignVCenter);

    connect(m_zoomIn, &QToolButton::clicked, this, &ZoomControlsToolbar::zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, this, &ZoomControlsToolbar::zoomOut);
    connect(m_reset, &QToolButton::clicked, this, &ZoomControlsToolbar::resetZoom);
    connect(m_observer, &ZoomLevelObserver::zoomLevelChanged, this,
            [this](double level) { m_label->setText(percentText(level)); });

    // Zoom changes posted by anyone else (menus, keys, the manager) are applied to this toolbar's
    // page as they come, with no 50-150 bound, since setZoom does not clamp.
    NotificationCenter::defaultCenter().observe(ZoomManager::zoomLevelDidChange, this,
                                                [this](const QVariant &object, const QVariantMap &info) {
                                                    // its own buttons' zoom is applied already
                                                    if (object.value<QObject *>() == this)
                                                        return;
                                                    const std::optional<double> percent =
                                                        ZoomManager::numberFrom(info.value(ZoomManager::zoomPercentKey));
                                                    // A notice without a numeric zoomPercent is ignored.
                                                    if (percent)
                                                        setZoom(*percent);
                                                });
    if (host)
        connect(host, &PageBridgeHost::webViewsChanged, this, [this]() {
            // Acts only when following the host's page: a new diagram view replaces the one being
            // watched, while a hidden toolbar stays idle until it is shown.
            if (!m_indexWebView && isVisible() && m_observer->webView() != target())
                startObservingTarget();
        });
}

// The toolbar's buttons stay within 50-150 %, but the menu and the keys go further: beyond its
// own bound a button leaves the zoom as it is rather than moving it the other way.
double ZoomControlsToolbar::zoomInTarget(double level)
{
    // Worked: 104 rounds to 100 and goes to 110; 145 rounds to 150 (halves round away from zero),
    // and 160 is capped at 150; 160 stays 160.
    if (level >= maximumPercent)
        return level;
    return std::min(maximumPercent, std::round(level / 10.0) * 10.0 + 10.0);
}

double ZoomControlsToolbar::zoomOutTarget(double level)
{
    // Worked: 55 rounds to 60 and goes to 50; 40 stays 40.
    if (level <= minimumPercent)
        return level;
    return std::max(minimumPercent, std::round(level / 10.0) * 10.0 - 10.0);
}

QString ZoomControlsToolbar::percentText(double level)
{
    // NaN, infinities and magnitudes of a billion or more show "—%". Other values are truncated
    // toward zero, so -3.7 gives "-3%".
    if (!std::isfinite(level) || std::abs(level) >= 1e9)
        return QStringLiteral("—%");
    return QString::number(static_cast<long long>(std::trunc(level))) + QLatin1Char('%');
}

WebView *ZoomControlsToolbar::target() const
{
    // A view set here wins over the host's; setting a null view falls back to the host's diagram
    // page.
    if (m_indexWebView)
        return m_indexWebView;
    return m_host ? m_host->indexWebView() : nullptr;
}

void ZoomControlsToolbar::setIndexWebView(WebView *view)
{
    if (m_indexWebView == view)
        return;
    m_indexWebView = view;
    startObservingTarget();
}

void ZoomControlsToolbar::startObservingTarget()
{
    if (WebView *view = target())
        m_observer->startObserving(view);
}

void ZoomControlsToolbar::setZoom(double percent)
{
    WebView *view = target();
    if (!view)
        return;
    // A page without setZoomLevel makes the script do nothing, and its result is discarded.
    view->evaluateJavaScript(QStringLiteral("if (typeof window.setZoomLevel === 'function') { window.setZoomLevel(")
                                 + jsNumber(percent) + QStringLiteral("); }"),
                             [](const ScriptResult &) {});
    // The read stores whatever the page reports, so the label follows this change even when it is
    // below the poll's half-percent threshold.
    m_observer->readNow();
}

void ZoomControlsToolbar::choose(double percent)
{
    // Without a page, nothing is applied or posted.
    if (!target())
        return;
    setZoom(percent);
    // This widget is the sender, so its own notice handler skips the notice while other listeners
    // apply it.
    NotificationCenter::defaultCenter().post(ZoomManager::zoomLevelDidChange, QVariant::fromValue<QObject *>(this),
                                             {{ZoomManager::zoomPercentKey, percent}});
}

void ZoomControlsToolbar::zoomIn()
{
    choose(zoomInTarget(m_observer->zoomLevel()));
}

void ZoomControlsToolbar::zoomOut()
{
    choose(zoomOutTarget(m_observer->zoomLevel()));
}

void ZoomControlsToolbar::resetZoom()
{
    choose(100.0);
}

void ZoomControlsToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Observation runs only while the toolbar is shown; hiding it drops the poll timer.
    startObservingTarget();
}

void ZoomControlsToolbar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_observer->stopObserving();
}
