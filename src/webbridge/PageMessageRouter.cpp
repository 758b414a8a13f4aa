#include "webbridge/PageMessageRouter.h"

void PageMessageRouter::add(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

bool PageMessageRouter::route(WebView *sender, const QString &name, const QJsonValue &body) const
{
    const auto handler = m_handlers.constFind(name);
    if (handler == m_handlers.constEnd())
        return false;
    // A handler may close the page and with it this table: it runs from its own copy.
    const Handler run = *handler;
    run(sender, body);
    return true;
}
