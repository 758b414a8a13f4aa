/*
 * Turns texts, values and numbers into literals for page scripts: texts and values go through Qt's
 * JSON encoder, numbers through their shortest round-trip form.
 */
#include "platform/PageLiteral.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

QString jsonLiteral(const QString &text)
{
    return jsonValueLiteral(text);
}

QString jsonValueLiteral(const QVariant &value)
{
    // Encode a one-element array and take off its brackets.
    const QByteArray json =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString jsNumber(double value)
{
    // NaN and infinities have no JSON form, so they become 0.0.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 12 gives "12.0"; "0.5" and "1e+20" stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
