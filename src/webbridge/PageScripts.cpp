#include "webbridge/PageScripts.h"

#include "platform/PageLiteral.h"

#include <QFile>

// Resources of a static library must be registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {
QString load(const QString &name)
{
    static const bool initialised = (initResources(), true);
    Q_UNUSED(initialised);
    QFile file(QStringLiteral(":/scripts/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing bundled script %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}
} // namespace

namespace PageScripts {

QString fileUtilityAPI()
{
    static const QString text = load(QStringLiteral("fileUtilityAPI.js"));
    return text;
}

QString webViewAPI()
{
    static const QString text = load(QStringLiteral("webViewAPI.js"));
    return text;
}

QString consoleOverride()
{
    static const QString text = load(QStringLiteral("consoleOverride.js"));
    return text;
}

QString apiProxy(const QString &chatEndpoint)
{
    static const QString text = load(QStringLiteral("apiProxy.js"));
    QString script = text;
    return script.replace(QStringLiteral("%CHAT_ENDPOINT%"), jsonLiteral(chatEndpoint));
}

} // namespace PageScripts
