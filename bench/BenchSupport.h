#pragma once

// Helpers the app benchmarks share: the wall clock, a page evaluation that waits for its answer and
// small diagram files to list.

#include "platform/WebView.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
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

// `count` small diagram files "<prefix>-<n>.msd" in `dir`, made where missing.
inline QStringList makeFiles(const QString &dir, const QString &prefix, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/%1-%2.msd").arg(prefix).arg(i);
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("sequenceDiagram\n    A->>B: " + QByteArray::number(i) + "\n");
        }
        paths << path;
    }
    return paths;
}

} // namespace Bench
