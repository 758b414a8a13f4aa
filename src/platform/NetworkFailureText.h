#pragma once

#include <QString>

class QNetworkReply;

// What a request that got no usable answer ran into, in the words a window shows. The network
// layer names some of its failures poorly: a connection the server closed before answering a
// request whose body is sent once (OneShotBody) is "Unknown error" there.
namespace NetworkFailureText {

// The server closed the connection (or reset it) before a byte of its answer arrived.
bool closedWithoutAnswer(const QNetworkReply *reply);
// The request never reached the server: no connection could be made to it.
bool neverSent(const QNetworkReply *reply);
// "The server closed the connection without answering." for that, else the network layer's
// own description.
QString of(const QNetworkReply *reply);
inline const QString closedWithoutAnswerText = QStringLiteral("The server closed the connection without answering.");

} // namespace NetworkFailureText
