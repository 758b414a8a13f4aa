#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <functional>

// Stands in for the user's browser: it loads an address, follows the HTTP redirects, and hands
// the first address of another scheme (the application's redirect) to the desktop, here the
// `deliver` callback, as a second launch would.
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    explicit FakeBrowser(std::function<void(const QUrl &)> deliver, QObject *parent = nullptr);

    // Use as AuthManager's browser.
    bool open(const QUrl &url);
    QList<QUrl> opened() const { return m_opened; }
    // When false, pages are only recorded (a user who never finishes in the browser).
    bool follow = true;

private:
    void load(const QUrl &url, int hops);

    QNetworkAccessManager m_network;
    std::function<void(const QUrl &)> m_deliver;
    QList<QUrl> m_opened;
};
