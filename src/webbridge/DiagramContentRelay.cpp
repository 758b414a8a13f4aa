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

// True when the page answered that it now holds text `number`.
bool holds(const QVariant &answer, qint64 number)
{
    bool ok = false;
    const double value = answer.toDouble(&ok);
    return answer.isValid() && !answer.isNull() && ok && value == double(number);
}

} // namespace

DiagramContentRelay::DiagramContentRelay(WebView *view) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("diagramContentRelay"));
    connect(view, &QWebEngineView::loadStarted, this, [this]() {
        m_inFlight = false;
        m_held.reset();
    });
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

DiagramContentRelay::Change DiagramContentRelay::changeBetween(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    const QChar *a = before.constData();
    const QChar *b = after.constData();
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    // a common start ending in a high surrogate would cut the pair it begins
    if (prefix > 0 && a[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    const qsizetype maxSuffix = shorter - prefix;
    while (suffix < maxSuffix && a[before.size() - 1 - suffix] == b[after.size() - 1 - suffix])
        ++suffix;
    // a common end starting with a low surrogate would cut the pair it ends
    if (suffix > 0 && a[before.size() - suffix].isLowSurrogate())
        --suffix;
    return {prefix, before.size() - prefix - suffix, after.mid(prefix, after.size() - prefix - suffix)};
}

QString DiagramContentRelay::contentScript(const QString &text, qint64 number)
{
    return QStringLiteral("(function() {\n    try {\n        const content = ") + jsonLiteral(text)
           + QStringLiteral(";\n        if (typeof window.receiveRelayedText === 'function') {\n"
                            "            return window.receiveRelayedText(")
           + QString::number(number)
           + QStringLiteral(", content);\n        }\n"
                            "        if (typeof window.receiveContent === 'function') {\n"
                            "            window.receiveContent(content);\n        }\n"
                            "    } catch (e) {\n        console.error('Error receiving content:', e);\n    }\n"
                            "    return null;\n})();");
}

QString DiagramContentRelay::changeScript(qint64 baseNumber, qsizetype baseLength, const Change &change, qint64 number)
{
    return QStringLiteral("(function() {\n    try {\n"
                          "        if (typeof window.receiveRelayedChange === 'function') {\n"
                          "            const held = window.receiveRelayedChange(")
           + QStringLiteral("%1, %2, %3, %4, ").arg(baseNumber).arg(baseLength).arg(change.start).arg(change.removed)
           + jsonLiteral(change.inserted) + QStringLiteral(", ") + QString::number(number)
           + QStringLiteral(");\n            if (typeof held === 'number') {\n                return held;\n            }\n        }\n"
                            "    } catch (e) {\n        console.error('Error receiving content:', e);\n    }\n"
                            "    return -1;\n})();");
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
    const qint64 number = ++m_lastNumber;
    const bool asChange = m_held.has_value();
    const QString script = asChange
                               ? changeScript(m_heldNumber, m_held->size(), changeBetween(*m_held, text), number)
                               : contentScript(text, number);
    // until the page answers, what it holds is not known
    m_held.reset();
    WebView *view = m_view;
    view->beginScriptBatch();
    // marks when the page starts on this text, before the style push (read by the benchmarks)
    view->evaluateJavaScript(QStringLiteral("window.__diagramRelayAt = performance.timeOrigin + performance.now();"));
    // The style push goes with a whole text (a page that has just loaded has none of it) and
    // whenever it changed; a page that holds the text before this one holds the push made with it,
    // and settings changed since were pushed to it as they changed.
    if (m_styles) {
        QString styles = m_styles->preRenderScript();
        if (!asChange || styles != m_pushedStyles) {
            view->evaluateJavaScript(styles);
            m_pushedStyles = std::move(styles);
        }
    }
    QPointer<DiagramContentRelay> self(this);
    view->endScriptBatch(script, [self, text, number, asChange](const QVariant &answer) {
        if (!self)
            return;
        self->m_timings.doneAt = nowMs();
        // an answer to a script sent before a newer one (after a time-out) says nothing about
        // what the page holds once the newer one has run
        if (number != self->m_lastNumber)
            return;
        self->m_inFlight = false;
        if (holds(answer, number)) {
            self->m_held = text;
            self->m_heldNumber = number;
        } else if (asChange && answer.isValid() && !self->m_pending) {
            // the page refused the change (it does not hold the text the change was made
            // against): send the text whole. A page that could not run the script at all (gone,
            // or loading another document) is left alone, as with a whole text.
            self->m_pending = text;
        }
        if (!answer.isValid()) {
            // No answer at all: the page is loading, or is being torn down and is answering its
            // waiting scripts from its destructor. Send the next text from the event loop, once
            // the view is either usable again or gone.
            QMetaObject::invokeMethod(
                self, [self] {
                    if (self)
                        self->flush();
                },
                Qt::QueuedConnection);
            return;
        }
        self->flush();
    });
}
