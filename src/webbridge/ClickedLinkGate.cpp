#include "webbridge/ClickedLinkGate.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Runs in a world of its own: the page cannot replace what it calls, read its key, or hear what
// it logs. Listening on the window in the capture phase from the document's creation, it hears
// every click before any listener of the page. Only input from the user is trusted.
QString watcherSource(const QString &key)
{
    return QStringLiteral(R"JS((function () {
    var key = '%1';
    var next = 0;
    function watch(event) {
        if (!event.isTrusted || event.button !== (event.type === 'click' ? 0 : 1)) { return; }
        var path = event.composedPath();
        for (var i = 0; i < path.length; ++i) {
            var node = path[i];
            if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.href) {
                var click = ++next;
                console.log(key + ' click ' + click + ' ' + node.href);
                // After the click's own handling: whatever it started has been asked for.
                setTimeout(function () { console.log(key + ' end ' + click); }, 0);
                return;
            }
        }
    }
    window.addEventListener('click', watch, true);
    window.addEventListener('auxclick', watch, true);
})();)JS")
        .arg(key);
}

} // namespace

ClickedLinkGate::ClickedLinkGate(QWebEnginePage *page) : QObject(page)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (quint32 word : words)
        m_key += QString::number(word, 16).rightJustified(8, QLatin1Char('0'));

    QWebEngineScript script;
    script.setName(QStringLiteral("orvinta-clicked-link"));
    script.setSourceCode(watcherSource(m_key));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
}

bool ClickedLinkGate::takeConsoleMessage(const QString &message)
{
    if (!message.startsWith(m_key + QLatin1Char(' ')))
        return false;
    const QString rest = message.mid(m_key.size() + 1);
    const QString kind = rest.section(QLatin1Char(' '), 0, 0);
    const int click = rest.section(QLatin1Char(' '), 1, 1).toInt();
    if (kind == QLatin1String("click") && click > 0) {
        m_click = click;
        m_link = QUrl(rest.section(QLatin1Char(' '), 2), QUrl::StrictMode);
        if (!m_link.isValid())
            m_click = 0;
    } else if (kind == QLatin1String("end") && click == m_click) {
        m_click = 0;
    }
    return true;
}

bool ClickedLinkGate::take(const QUrl &url)
{
    if (m_click == 0 || url.toString(QUrl::FullyEncoded) != m_link.toString(QUrl::FullyEncoded))
        return false;
    m_click = 0;
    return true;
}

std::optional<QUrl> ClickedLinkGate::takeAny()
{
    if (m_click == 0)
        return std::nullopt;
    m_click = 0;
    return m_link;
}
