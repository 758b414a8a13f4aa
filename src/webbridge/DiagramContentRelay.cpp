#include "webbridge/DiagramContentRelay.h"

#include "platform/WebView.h"
#include "webbridge/IndexWebViewManager.h"
#include "platform/PageLiteral.h"

#include <QDateTime>

namespace {

// A page that never answers (reloaded or hung) must not hold texts back for ever.
constexpr qint64 kAnswerTimeoutMs = 3000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

DiagramContentRelay::DiagramContentRelay(WebView *view) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("diagramContentRelay"));
    connect(view, &QWebEngineView::loadStarted, this, [this]() { m_inFlight = false; });
}

DiagramContentRelay *DiagramContentRelay::forView(WebView *view, IndexWebViewManager *styles)
{
    if (!view)
        return nullptr;
    auto *relay = view->findChild<DiagramContentRelay *>(QStringLiteral("diagramContentRelay"), Qt::FindDirectChildrenOnly);
    if (!relay)
        relay = new DiagramContentRelay(view);
    if (styles)
        relay->m_styles = styles;
    return relay;
}

QString DiagramContentRelay::contentScript(const QString &text)
{
    return QStringLiteral("    (function() {\n        try {\n            const content = ") + jsonLiteral(text)
           + QStringLiteral(";\n            if (typeof window.receiveContent === 'function') {\n"
                            "                window.receiveContent(content);\n            }\n"
                            "        } catch (e) {\n            console.error('Error receiving content:', e);\n"
                            "        }\n    })();");
}

void DiagramContentRelay::send(const QString &text)
{
    m_timings.receivedAt = nowMs();
    if (m_pending)
        ++m_timings.skipped;
    m_pending = text;
    if (m_inFlight && m_sentClock.isValid() && m_sentClock.elapsed() > kAnswerTimeoutMs)
        m_inFlight = false;
    flush();
}

void DiagramContentRelay::flush()
{
    if (m_inFlight || !m_pending || !m_view)
        return;
    const QString text = *m_pending;
    m_pending.reset();
    m_inFlight = true;
    m_sentClock.start();
    m_timings.sentAt = nowMs();
    WebView *view = m_view;
    view->beginScriptBatch();
    // marks when the page starts on this text, before the style push (read by the benchmarks)
    view->evaluateJavaScript(QStringLiteral("window.__diagramRelayAt = performance.timeOrigin + performance.now();"));
    if (m_styles)
        m_styles->applyPreRender(view);
    QPointer<DiagramContentRelay> self(this);
    view->endScriptBatch(contentScript(text), [self]() {
        if (!self)
            return;
        self->m_timings.doneAt = nowMs();
        self->m_inFlight = false;
        self->flush();
    });
}
