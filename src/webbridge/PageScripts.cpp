#include "webbridge/PageScripts.h"

#include "documents/DocumentFileReader.h"
#include "platform/PageLiteral.h"
#include "webbridge/PageFileRequests.h"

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
    // The page refuses a proposal larger than a document with the words the application uses.
    static const QString text = load(QStringLiteral("fileUtilityAPI.js"))
                                    .replace(QStringLiteral("%MAXIMUM_PROPOSAL_BYTES%"),
                                             QString::number(DocumentFileReader::maximumBytes))
                                    .replace(QStringLiteral("%PROPOSAL_TOO_LARGE%"),
                                             jsonLiteral(PageFileRequests::proposalTooLargeError()));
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
