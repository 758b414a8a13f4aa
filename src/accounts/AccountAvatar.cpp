/*
 * Draws round account avatars and small account icons. initialsForName trims and splits a display
 * text into words and takes grapheme clusters from them. AvatarView keeps the initials, a picture
 * address and a downloaded picture, fetching through one shared loader. Its paint switches between
 * initials, placeholder and picture as the download ends. avatarImage crops a picture into a
 * circle, and accountSymbol and providerBadge paint named shapes and letter badges. All of these
 * draw into pixmaps at twice the logical size.
 */
#include "accounts/AccountAvatar.h"
#include "platform/NetworkRequests.h"

#include <QIcon>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace {
// Only tabs and Unicode space separators count. A newline is neither, so it stays inside a word.
bool isSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Walks grapheme boundaries, so a letter with combining marks or an emoji sequence stays whole.
// Short text ends early: "A" with count 2 gives "A", and empty text gives an empty string.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const int next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

NetworkRequests *pictureLoader()
{
    // Created on the first call and never deleted, so all avatars share one loader.
    static NetworkRequests *loader = new NetworkRequests;
    return loader;
}

const QColor kBlue(0, 122, 255);
} // namespace

// Runs of spaces inside the name give empty middle words, e.g. "Ann  Lee" splits into "Ann", ""
// and "Lee" and still gives "AL". A single word "bob" gives "BO", and an all-space name gives an
// empty string.
QString initialsForName(const QString &name)
{
    int start = 0;
    int end = name.size();
    while (start < end && isSpace(name.at(start)))
        ++start;
    while (end > start && isSpace(name.at(end - 1)))
        --end;
    const QString trimmed = name.mid(start, end - start);
    QStringList parts;
    QString current;
    for (const QChar c : trimmed) {
        if (isSpace(c)) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    if (parts.size() >= 2)
        return firstGraphemes(parts.first(), 1).toUpper() + firstGraphemes(parts.last(), 1).toUpper();
    return firstGraphemes(parts.first(), 2).toUpper();
}

QPixmap avatarImage(const QImage &picture, int diameter)
{
    // The pixmap has twice the diameter's pixels and a ratio of 2, so it stays sharp on
    // high-density screens: a 20 px avatar is 40×40 pixels.
    const qreal ratio = 2.0;
    const int side = int(diameter * ratio);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    if (picture.isNull())
        return result;
    // Expanding keeps the aspect ratio while filling the square, and the centred offset crops the
    // overflow evenly: 200×100 into 40 becomes 80×40, drawn at x = -20.
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    painter.setClipPath(circle);
    painter.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    result.setDevicePixelRatio(ratio);
    return result;
}

AvatarView::AvatarView(Variant variant, QWidget *parent) : QWidget(parent), m_variant(variant)
{
    // Diameters: toolbar 20, account sheet 80, accounts tab 60.
    m_diameter = variant == Variant::toolbar ? 20 : variant == Variant::accountSheet ? 80 : 60;
    setFixedSize(m_diameter, m_diameter);
}

void AvatarView::setUser(const std::optional<GoogleUser> &user)
{
    // The initials are recomputed on every call, even when the picture address is unchanged.
    m_initials = user ? initialsForName(user->displayText()) : QString();
    const QUrl url = user && user->picture ? QUrl(*user->picture, QUrl::StrictMode) : QUrl();
    // Only an absolute address with a scheme and a host is fetched. Anything else counts as no
    // address, so the initials are shown.
    const bool usable = url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
    // Only a changed address resets the state and starts a new download. Setting the same user
    // again keeps the loaded picture or the failure.
    if ((usable ? url : QUrl()) != m_pictureURL) {
        m_pictureURL = usable ? url : QUrl();
        m_picture = QPixmap();
        m_loadFailed = false;
        if (m_reply)
            m_reply->abort();
        if (usable) {
            // A picture from the provider is outside input: a larger one is not read or decoded.
            QNetworkReply *reply = pictureLoader()->get(QNetworkRequest(url), {maxPictureBytes, 30000, 0, false});
            m_reply = reply;
            connect(reply, &QNetworkReply::finished, this, [this, reply]() {
                reply->deleteLater();
                // A reply that is no longer the current one is only deleted, so a late answer for
                // an old address cannot replace a newer picture.
                if (reply != m_reply)
                    return;
                QImage image;
                // Only status 200 with decodable image data gives a picture. Anything else marks
                // the load failed and leaves the placeholder.
                if (NetworkAnswer::of(reply).status() == 200)
                    image.loadFromData(reply->readAll());
                if (image.isNull())
                    m_loadFailed = true;
                else
                    m_picture = avatarImage(image, m_diameter);
                update();
            });
        }
    }
    setToolTip(QString());
    update();
}

// No address gives initials. An address still loading or failed gives the placeholder, and a
// loaded picture gives the picture.
AvatarView::Shows AvatarView::shows() const
{
    if (m_pictureURL.isEmpty())
        return Shows::initials;
    return m_picture.isNull() ? Shows::placeholder : Shows::picture;
}

void AvatarView::drawInitialsCircle(QPainter &painter, bool withText)
{
    const QRectF box(0, 0, m_diameter, m_diameter);
    const bool tab = m_variant == Variant::accountsTab;
    painter.setPen(Qt::NoPen);
    // The accounts tab fills with the window colour at full opacity. Other variants use kBlue at
    // 20% alpha, with kBlue text.
    QColor fill = tab ? palette().color(QPalette::Window) : kBlue;
    if (!tab)
        fill.setAlphaF(0.2);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    if (withText && !m_initials.isEmpty()) {
        QFont font = this->font();
        // The text sizes 10, 32 and 24 follow the diameters 20, 80 and 60.
        font.setPixelSize(m_variant == Variant::toolbar ? 10 : m_variant == Variant::accountSheet ? 32 : 24);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tab ? palette().color(QPalette::PlaceholderText) : kBlue);
        painter.drawText(box, Qt::AlignCenter, m_initials);
    }
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (shows()) {
    case Shows::picture:
        painter.drawPixmap(0, 0, m_picture);
        break;
    case Shows::placeholder:
        // The accounts tab waits with a plain circle; the other variants with the initials.
        drawInitialsCircle(painter, m_variant != Variant::accountsTab);
        break;
    case Shows::initials:
        drawInitialsCircle(painter, true);
        break;
    }
    // The account sheet's 2 px ring is inset by 1 px, so the whole pen width stays inside the
    // widget.
    if (m_variant == Variant::accountSheet) {
        QColor outline = palette().color(QPalette::WindowText);
        outline.setAlphaF(0.2);
        painter.setPen(QPen(outline, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(1, 1, m_diameter - 2, m_diameter - 2));
    }
}

// An unrecognized name gives a transparent icon. The stroke grows with size but not below 1.2:
// size 14 gives 1.2, size 28 gives 2.
QIcon accountSymbol(const QString &name, const QColor &color, int size)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal w = qMax<qreal>(1.2, s / 14.0);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("person.circle")) {
        p.drawEllipse(QRectF(w, w, s - 2 * w, s - 2 * w));
        p.drawEllipse(QRectF(s * 0.36, s * 0.2, s * 0.28, s * 0.28));
        QPainterPath body;
        body.moveTo(s * 0.22, s * 0.8);
        body.cubicTo(s * 0.3, s * 0.55, s * 0.7, s * 0.55, s * 0.78, s * 0.8);
        p.drawPath(body);
    } else if (name == QLatin1String("xmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, 0, s, s));
        p.setPen(QPen(Qt::white, w * 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
        p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
    } else if (name == QLatin1String("envelope.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QRectF r(s * 0.08, s * 0.22, s * 0.84, s * 0.56);
        p.drawRoundedRect(r, s * 0.08, s * 0.08);
        p.setPen(QPen(Qt::white, w));
        p.drawLine(r.topLeft() + QPointF(s * 0.04, s * 0.04), r.center() + QPointF(0, s * 0.06));
        p.drawLine(r.topRight() + QPointF(-s * 0.04, s * 0.04), r.center() + QPointF(0, s * 0.06));
    } else if (name == QLatin1String("arrow.right")) {
        p.drawLine(QPointF(s * 0.15, s * 0.5), QPointF(s * 0.85, s * 0.5));
        p.drawLine(QPointF(s * 0.55, s * 0.2), QPointF(s * 0.85, s * 0.5));
        p.drawLine(QPointF(s * 0.55, s * 0.8), QPointF(s * 0.85, s * 0.5));
    } else if (name == QLatin1String("chevron.right")) {
        p.drawLine(QPointF(s * 0.38, s * 0.2), QPointF(s * 0.68, s * 0.5));
        p.drawLine(QPointF(s * 0.38, s * 0.8), QPointF(s * 0.68, s * 0.5));
    } else if (name == QLatin1String("apple.logo")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath apple;
        apple.addEllipse(QRectF(s * 0.14, s * 0.3, s * 0.4, s * 0.6));
        apple.addEllipse(QRectF(s * 0.46, s * 0.3, s * 0.4, s * 0.6));
        p.drawPath(apple.simplified());
        p.drawEllipse(QRectF(s * 0.5, s * 0.06, s * 0.16, s * 0.22));
    } else if (name == QLatin1String("spinner")) {
        // Angles are in sixteenths of a degree: the arc starts at the top (90°) and sweeps 270°,
        // leaving a quarter open.
        p.drawArc(QRectF(w, w, s - 2 * w, s - 2 * w), 90 * 16, 270 * 16);
    }
    return QIcon(pixmap);
}

// The letter is white and bold at 62% of the size; the corner radius is 22% of the size.
QIcon providerBadge(const QString &letter, const QColor &color, int size)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    QFont font;
    font.setPixelSize(int(size * 0.62));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}
