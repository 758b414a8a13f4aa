#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QWebEnginePage;

// Knows which link the user is clicking in a page, so that this link alone, once, may leave it.
// A script of its own, in a script world the page's scripts can neither reach nor imitate,
// reports each real click on a link of the main frame (left or middle button, or Return on a
// focused link) and the end of that click's handling. A script's own click, a made-up event, a
// timer, or anything after the click's own handling finds no link here.
class ClickedLinkGate : public QObject
{
public:
    explicit ClickedLinkGate(QWebEnginePage *page);

    // Takes the watching script's own console lines (true); any other line is the page's.
    bool takeConsoleMessage(const QString &message);
    // True, once, when `url` is the link of the click being handled.
    bool take(const QUrl &url);
    // The link of the click being handled, taken (for a new window that click opens).
    std::optional<QUrl> takeAny();

private:
    QString m_key;
    int m_click = 0; // the click whose link may still go; 0: none
    QUrl m_link;
};
