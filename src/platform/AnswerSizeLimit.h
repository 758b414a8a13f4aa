#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

// A server's answer is outside input: one larger than what the request can sensibly bring is
// cut off as it arrives (or before, when its length is announced), so it is never held in
// memory or decoded. Every request applies its limit, and every handler of an answer asks
// `exceeded` before it reads the status, the headers or the body.
namespace AnswerSizeLimit {

// Aborts the reply once its answer is known to exceed `maxBytes`.
void apply(QNetworkReply *reply, qint64 maxBytes);
// Whether the reply's answer exceeds the limit apply gave it: cut off on the way, or, when it
// came whole before that could happen (fast, compressed or of unannounced length), found so
// once it finished. The reply's error is then meaningless, and its status and body are not to
// be read.
bool exceeded(const QNetworkReply *reply);
// "The server's answer was too large (more than 2 MB)."
QString text(qint64 maxBytes);

} // namespace AnswerSizeLimit
