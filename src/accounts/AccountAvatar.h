#pragma once

#include "accounts/GoogleUser.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QNetworkReply;

// The initials of a display text: the first letters of the first and last words, or the first
// two letters of a single word, uppercased (whitespace: space separators and tabs).
QString initialsForName(const QString &name);
// The loaded picture scaled to fill a circle of that diameter, keeping its aspect ratio.
QPixmap avatarImage(const QImage &picture, int diameter);

// A user's round avatar: the picture from the user's picture address when it loads, else
// the variant's placeholder, or the initials when there is no usable address.
class AvatarView : public QWidget
{
    Q_OBJECT
public:
    enum class Variant { toolbar, accountSheet, accountsTab };
    AvatarView(Variant variant, QWidget *parent = nullptr);

    void setUser(const std::optional<GoogleUser> &user);
    int diameter() const { return m_diameter; }
    // What is drawn now, for tests.
    enum class Shows { initials, placeholder, picture };
    Shows shows() const;
    QString initials() const { return m_initials; }
    // The picture's address gave no picture (an error, an answer too large, no image in it).
    bool pictureFailed() const { return m_loadFailed; }
    // A larger picture is not read or decoded.
    static constexpr qint64 maxPictureBytes = 4 << 20;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawInitialsCircle(QPainter &painter, bool withText);

    Variant m_variant;
    int m_diameter;
    QString m_initials;
    QUrl m_pictureURL;
    QPixmap m_picture;
    bool m_loadFailed = false;
    QPointer<QNetworkReply> m_reply;
};

// Small drawn symbols of the account views ("person.circle", "xmark.circle.fill",
// "envelope.fill", "arrow.right", "chevron.right", "apple.logo").
QIcon accountSymbol(const QString &name, const QColor &color, int size);
// A provider's badge: a rounded square with the provider's letter in its colour.
QIcon providerBadge(const QString &letter, const QColor &color, int size);
