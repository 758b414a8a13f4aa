#pragma once

// Helpers the app benchmarks share: the wall clock and a page evaluation that waits for its answer.

#include "platform/WebView.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTest>
#include <QVariant>
#include <optional>

namespace Bench {

inline qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

inline QVariant evaluate(WebView *view, const QString &script)
{
    std::optional<ScriptResult> result;
    view->evaluateJavaScript(script, [&](const ScriptResult &r) { result = r; });
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired())
        QTest::qWait(1);
    return result ? result->value : QVariant();
}

} // namespace Bench
