#include "fakes/FakeFileStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }
FakeHttpServer::Answer notFound() { return FakeHttpServer::Answer::json({{QStringLiteral("error"), QStringLiteral("not found")}}, 404); }
} // namespace

FakeFileStore::FakeFileStore(FakeHttpServer *server) : QObject(server), m_server(server)
{
    server->setFallback([this](const QByteArray &method, const QHttpServerRequest &request) { return answer(method, request); });
}

QString FakeFileStore::addFile(const QString &name, const QString &content)
{
    const QString id = QStringLiteral("file-%1").arg(m_nextId++);
    files.append({id, name, content, now(), now()});
    return id;
}

std::optional<FakeFileStore::File> FakeFileStore::fileNamed(const QString &name) const
{
    for (const File &file : files)
        if (file.name == name)
            return file;
    return std::nullopt;
}

int FakeFileStore::requestCount(const QByteArray &method, const QString &path) const
{
    int count = 0;
    for (const auto &received : m_server->received())
        if (received.method == method && received.path == path)
            ++count;
    return count;
}

FakeHttpServer::Answer FakeFileStore::answer(const QByteArray &method, const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    if (!path.startsWith(QLatin1String("/api/files")))
        return notFound();
    const QByteArray authorization = request.value("Authorization");
    const QString token = QString::fromUtf8(authorization.mid(7));
    if (!authorization.startsWith("Bearer ") || token.isEmpty() || (!acceptedTokens.isEmpty() && !acceptedTokens.contains(token)))
        return Answer::json({{QStringLiteral("error"), QStringLiteral("unauthorized")}}, 401);
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();

    if (path == QLatin1String("/api/files")) {
        if (method == "GET") {
            QJsonArray list;
            for (const File &file : files)
                list.append(QJsonObject{{QStringLiteral("id"), file.id}, {QStringLiteral("name"), file.name},
                                        {QStringLiteral("updatedAt"), file.updatedAt},
                                        {QStringLiteral("createdAt"), file.createdAt}});
            return Answer::json({{QStringLiteral("files"), list}});
        }
        if (method == "POST") {
            const QString id = addFile(body.value(QStringLiteral("name")).toString(), body.value(QStringLiteral("content")).toString());
            if (!createAnswersWithId)
                return Answer::json({{QStringLiteral("ok"), true}});
            return Answer::json({{QStringLiteral("file"), QJsonObject{{QStringLiteral("id"), id}}}});
        }
        return notFound();
    }
    const QStringList parts = path.mid(QStringLiteral("/api/files/").size()).split(QLatin1Char('/'));
    const QString fileId = parts.value(0);
    const bool known = std::any_of(files.cbegin(), files.cend(), [&](const File &f) { return f.id == fileId; });
    if (!known)
        return notFound();
    if (parts.size() == 1 && method == "PUT") {
        for (File &file : files)
            if (file.id == fileId) {
                file.name = body.value(QStringLiteral("name")).toString();
                file.content = body.value(QStringLiteral("content")).toString();
                file.updatedAt = now();
            }
        return Answer::json({{QStringLiteral("ok"), true}});
    }
    if (parts.size() == 2 && parts.at(1) == QLatin1String("share"))
        return share(method, fileId, body);
    if (parts.size() == 2 && parts.at(1) == QLatin1String("access"))
        return access(method, fileId, body, request.query());
    return notFound();
}

QJsonObject FakeFileStore::linkJson(const Link &link) const
{
    QJsonObject object{{QStringLiteral("token"), link.token},
                       {QStringLiteral("permission"), link.permission},
                       {QStringLiteral("hasPassword"), link.password.has_value()},
                       {QStringLiteral("createdAt"), link.createdAt}};
    if (link.expiresAt)
        object.insert(QStringLiteral("expiresAt"), *link.expiresAt);
    return object;
}

QJsonObject FakeFileStore::shareInfo(const QString &fileId) const
{
    QJsonArray users;
    for (const Person &person : people.value(fileId))
        users.append(QJsonObject{{QStringLiteral("id"), person.id}, {QStringLiteral("email"), person.email},
                                 {QStringLiteral("permission"), person.permission},
                                 {QStringLiteral("userId"), QJsonValue(QJsonValue::Null)}});
    QJsonObject info{{QStringLiteral("fileId"), fileId}, {QStringLiteral("sharedUsers"), users}};
    info.insert(QStringLiteral("shareLink"), links.contains(fileId) ? QJsonValue(linkJson(links.value(fileId)))
                                                                    : QJsonValue(QJsonValue::Null));
    return info;
}

FakeHttpServer::Answer FakeFileStore::share(const QByteArray &method, const QString &fileId, const QJsonObject &body)
{
    if (method == "GET")
        return Answer::json(shareInfo(fileId));
    if (method == "POST") {
        Link link;
        link.token = FakeHttpServer::secretText(QStringLiteral("share"));
        link.permission = body.value(QStringLiteral("permission")).toString(QStringLiteral("view"));
        if (body.value(QStringLiteral("password")).isString())
            link.password = body.value(QStringLiteral("password")).toString();
        if (body.value(QStringLiteral("expiresAt")).isString())
            link.expiresAt = body.value(QStringLiteral("expiresAt")).toString();
        link.createdAt = now();
        links.insert(fileId, link);
        return Answer::json(linkJson(link));
    }
    if (!links.contains(fileId))
        return notFound();
    if (method == "PUT") {
        Link &link = links[fileId];
        if (body.contains(QStringLiteral("permission")))
            link.permission = body.value(QStringLiteral("permission")).toString();
        // An absent key leaves the value alone; null clears it.
        if (body.contains(QStringLiteral("password")))
            link.password = body.value(QStringLiteral("password")).isString()
                                ? std::optional<QString>(body.value(QStringLiteral("password")).toString())
                                : std::nullopt;
        if (body.contains(QStringLiteral("expiresAt")))
            link.expiresAt = body.value(QStringLiteral("expiresAt")).isString()
                                 ? std::optional<QString>(body.value(QStringLiteral("expiresAt")).toString())
                                 : std::nullopt;
        return Answer::json(linkJson(link));
    }
    if (method == "DELETE") {
        links.remove(fileId);
        return Answer::json({{QStringLiteral("ok"), true}});
    }
    return notFound();
}

FakeHttpServer::Answer FakeFileStore::access(const QByteArray &method, const QString &fileId, const QJsonObject &body,
                                             const QUrlQuery &query)
{
    QList<Person> &list = people[fileId];
    auto toJson = [](const Person &p) {
        return QJsonObject{{QStringLiteral("id"), p.id}, {QStringLiteral("email"), p.email}, {QStringLiteral("permission"), p.permission}};
    };
    if (method == "POST") {
        QJsonArray results;
        for (const QJsonValue &user : body.value(QStringLiteral("users")).toArray()) {
            const QString email = user[QStringLiteral("email")].toString();
            const QString permission = user[QStringLiteral("permission")].toString();
            auto existing = std::find_if(list.begin(), list.end(), [&](const Person &p) { return p.email == email; });
            QString action = QStringLiteral("updated");
            if (existing == list.end()) {
                list.append({QStringLiteral("access-%1").arg(m_nextId++), email, permission});
                existing = list.end() - 1;
                action = QStringLiteral("added");
            }
            existing->permission = permission;
            results.append(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("action"), action},
                                       {QStringLiteral("access"), toJson(*existing)}});
        }
        return Answer::json({{QStringLiteral("results"), results}});
    }
    const QString accessId = method == "DELETE" ? query.queryItemValue(QStringLiteral("accessId"))
                                                : body.value(QStringLiteral("accessId")).toString();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id != accessId)
            continue;
        if (method == "PUT") {
            list[i].permission = body.value(QStringLiteral("permission")).toString();
            return Answer::json(toJson(list.at(i)));
        }
        if (method == "DELETE") {
            list.removeAt(i);
            return Answer::json({{QStringLiteral("ok"), true}});
        }
    }
    return notFound();
}
