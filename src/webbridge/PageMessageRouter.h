#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <functional>

class WebView;

// The table from a page's script message name to its handler. Each message goes to the one
// handler of its name; a name without a handler is dropped. The handler checks its body
// itself: a page is outside input.
class PageMessageRouter
{
public:
    using Handler = std::function<void(WebView *sender, const QJsonValue &body)>;

    void add(const QString &name, Handler handler);
    // Runs the handler of `name`; false when there is none.
    bool route(WebView *sender, const QString &name, const QJsonValue &body) const;

private:
    QHash<QString, Handler> m_handlers;
};
