/*
 * Reads the server's file list into records in the server's order. Any entry that is not an
 * object, or that lacks one of the four string fields, rejects the whole list with an error naming
 * where the problem is.
 */
#include "cloud/CloudFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<QList<CloudFile>> CloudFile::listFromJson(const QByteArray &body, QString *error)
{
    auto fail = [error](const QString &where) -> std::optional<QList<CloudFile>> {
        *error = QStringLiteral("The data couldn't be read because it isn't in the correct format (%1).").arg(where);
        return std::nullopt;
    };
    // Unparsable JSON, or a top level that is not an object, ends up in the "files" error, because
    // no array is found.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue files = document.object().value(QStringLiteral("files"));
    if (!document.isObject() || !files.isArray())
        return fail(QStringLiteral("files"));
    QList<CloudFile> list;
    const QJsonArray array = files.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject entry = array.at(i).toObject();
        CloudFile file;
        // The field pointers and the keys pair up by index, so the two arrays must stay in the
        // same order.
        QString *fields[] = {&file.id, &file.name, &file.updatedAt, &file.createdAt};
        const char *keys[] = {"id", "name", "updatedAt", "createdAt"};
        for (int k = 0; k < 4; ++k) {
            const QJsonValue value = entry.value(QLatin1String(keys[k]));
            // An entry that is not an object is caught on its first key. A missing name in the
            // third entry reports "(files[2].name)".
            if (!array.at(i).isObject() || !value.isString())
                return fail(QStringLiteral("files[%1].%2").arg(i).arg(QLatin1String(keys[k])));
            *fields[k] = value.toString();
        }
        list.append(file);
    }
    return list;
}
