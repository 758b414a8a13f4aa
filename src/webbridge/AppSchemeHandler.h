#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Serves a page and its files under the `app` scheme from a folder of the application's
// resources: the page itself ("/" and "/index.html") and every file under "/_next/" and
// "/assets/". Nothing outside that folder is ever served.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static inline const QByteArray scheme = QByteArrayLiteral("app");

    // Registers the scheme with the web engine; must run before the application object exists.
    static void registerScheme();

    // `baseDirectory` is relative to the application's resource folder.
    explicit AppSchemeHandler(const QString &baseDirectory, QObject *parent = nullptr);

    // Installs a handler for `baseDirectory` on `profile`, unless one is already installed.
    static void installOn(QWebEngineProfile *profile, const QString &baseDirectory);

    struct Answer
    {
        int status = 200; // 200, or 400 / 403 / 404 / 500 with `description`
        QString description;
        QString filePath;
        QByteArray mimeType;
        QByteArray body;
    };
    // The answer for a request URL, with the files read from `resourcePath`.
    Answer answer(const QUrl &url, const QString &resourcePath) const;
    static QByteArray mimeTypeFor(const QString &filePath);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_baseDirectory;
};
