#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

// A server's answer is outside input: one larger than what the request can sensibly bring is
// cut off as it arrives (or before, when its length is announced), so it is never held in
// memory or decoded.
namespace AnswerSizeLimit {

// Aborts the reply once its answer is known to exceed `maxBytes`.
void apply(QNetworkReply *reply, qint64 maxBytes);
// Whether apply cut this reply off (its error is then OperationCanceledError).
bool exceeded(const QNetworkReply *reply);
// "The server's answer was too large (more than 2 MB)."
QString text(qint64 maxBytes);

} // namespace AnswerSizeLimit
