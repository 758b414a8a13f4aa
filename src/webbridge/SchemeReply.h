#pragma once

#include <QByteArray>

class QWebEngineUrlRequestJob;

// Answers a request of one of the app's own URL schemes: status 200 replies with the body; 400,
// 403 and 404 fail as an invalid, refused or missing address; anything else as a failed request.
void replyToSchemeRequest(QWebEngineUrlRequestJob *job, int status, const QByteArray &mimeType,
                          const QByteArray &body);
