#pragma once

#include "fakes/FakeHttpServer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The account server's file store and sharing interface, answered on a FakeHttpServer (its own
// or the sign-in fake's): the file list, create and update, and per file its share link and the
// people it is shared with. Requests without a bearer token, or with one it does not accept,
// get 401. Broken answers and slow ones come from the server's overrides and delays.
class FakeFileStore : public QObject
{
    Q_OBJECT
public:
    struct File
    {
        QString id;
        QString name;
        QString content;
        QString createdAt;
        QString updatedAt;
    };
    struct Link
    {
        QString token;
        QString permission = QStringLiteral("view");
        std::optional<QString> password;
        std::optional<QString> expiresAt;
        QString createdAt;
    };
    struct Person
    {
        QString id;
        QString email;
        QString permission;
    };

    using Answer = FakeHttpServer::Answer;
    explicit FakeFileStore(FakeHttpServer *server);

    // Bearer tokens it accepts; empty accepts any token.
    QStringList acceptedTokens;
    // The create answer carries the new id under "file" (as {"file": {"id": ...}}).
    bool createAnswersWithId = true;

    QList<File> files;
    QMap<QString, Link> links;            // by file id
    QMap<QString, QList<Person>> people;  // by file id

    QString addFile(const QString &name, const QString &content = QString());
    std::optional<File> fileNamed(const QString &name) const;
    int requestCount(const QByteArray &method, const QString &path) const;

private:
    FakeHttpServer::Answer answer(const QByteArray &method, const QHttpServerRequest &request);
    FakeHttpServer::Answer share(const QByteArray &method, const QString &fileId, const QJsonObject &body);
    FakeHttpServer::Answer access(const QByteArray &method, const QString &fileId, const QJsonObject &body,
                                  const QUrlQuery &query);
    QJsonObject shareInfo(const QString &fileId) const;
    QJsonObject linkJson(const Link &link) const;

    FakeHttpServer *m_server;
    int m_nextId = 1;
};
