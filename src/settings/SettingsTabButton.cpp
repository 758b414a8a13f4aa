#include "settings/SettingsTabButton.h"

#include <QFocusEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace {

constexpr int kStackedIcon = 22;
constexpr int kInLineIcon = 13;

QFont titleFont(const QFont &base, SettingsTabButton::Arrangement arrangement)
{
    QFont font = base;
    font.setPixelSize(arrangement == SettingsTabButton::Arrangement::stacked ? 12 : 12);
    return font;
}

} // namespace

QPixmap tintedSymbol(const QString &iconName, int size, const QColor &color, qreal devicePixelRatio)
{
    // Without a desktop that names an icon theme, the one most desktops install serves.
    static const bool themeChosen = [] {
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
            QStringList paths = QIcon::themeSearchPaths();
            for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                                QStringLiteral("icons"), QStandardPaths::LocateDirectory))
                if (!paths.contains(dir))
                    paths.append(dir);
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    Q_UNUSED(themeChosen);
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (pixmap.isNull())
        return {};
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

SettingsTabButton::SettingsTabButton(const QString &title, const QString &iconName, Arrangement arrangement,
                                     QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_arrangement(arrangement)
{
    setText(title);
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SettingsTabButton::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

QSize SettingsTabButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont(font(), m_arrangement));
    const int textWidth = metrics.horizontalAdvance(text());
    if (m_arrangement == Arrangement::stacked)
        return {qMax(70, textWidth + 16), 6 + kStackedIcon + 2 + metrics.height() + 6};
    return {6 + kInLineIcon + 6 + textWidth + 6, 6 + qMax(kInLineIcon, metrics.height()) + 6};
}

void SettingsTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool selected = isChecked();
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        QColor background = pal.color(QPalette::Base);
        if (m_arrangement == Arrangement::inLine) {
            background = pal.color(QPalette::Highlight);
            background.setAlphaF(0.1);
        }
        painter.fillPath(shape, background);
    }
    QColor ink = pal.color(QPalette::WindowText);
    if (m_arrangement == Arrangement::stacked)
        ink = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::PlaceholderText);
    if (underMouse() && !selected)
        ink = pal.color(QPalette::WindowText);

    const QFont font = titleFont(this->font(), m_arrangement);
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetrics metrics(font);
    const qreal ratio = devicePixelRatioF();
    if (m_arrangement == Arrangement::stacked) {
        const QPixmap symbol = tintedSymbol(m_iconName, kStackedIcon, ink, ratio);
        const int top = (height() - (kStackedIcon + 2 + metrics.height())) / 2;
        if (!symbol.isNull())
            painter.drawPixmap((width() - kStackedIcon) / 2, top, symbol);
        painter.drawText(QRect(0, top + kStackedIcon + 2, width(), metrics.height()), Qt::AlignCenter, text());
    } else {
        const QPixmap symbol = tintedSymbol(m_iconName, kInLineIcon, ink, ratio);
        const int total = kInLineIcon + 6 + metrics.horizontalAdvance(text());
        const int left = (width() - total) / 2;
        if (!symbol.isNull())
            painter.drawPixmap(left, (height() - kInLineIcon) / 2, symbol);
        painter.drawText(QRect(left + kInLineIcon + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
}
