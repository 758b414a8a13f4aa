#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Serves the application's own pages under the page scheme: "orvinta-page://<page>/<file>"
// answers a file of the folder that holds that page, and nothing outside it. Each page has
// an origin of its own, so a page reaches only its own bundle and no file URL at all.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit PageSchemeHandler(QObject *parent = nullptr);

    // The handler of `profile`, installed on first use.
    static PageSchemeHandler *on(QWebEngineProfile *profile);

    // Serves `pageName`'s files from `folder`; returns the page's address
    // ("orvinta-page://<page name>/<page name>.html").
    QUrl servePage(const QString &pageName, const QString &folder);

    // The address a page is served at, whether or not it is served yet.
    static QUrl pageUrl(const QString &pageName);

    struct Answer
    {
        int status = 200; // 200, or 403 / 404 / 500
        QString filePath;
        QByteArray mimeType;
        QByteArray body;
    };
    Answer answer(const QUrl &url) const;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QHash<QString, QString> m_folders; // page (lower case, as the host) -> folder
};
