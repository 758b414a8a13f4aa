#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One file of the server's list. All four members are required strings; the times are kept as
// the server wrote them.
struct CloudFile
{
    QString id;
    QString name;
    QString updatedAt;
    QString createdAt;

    // The list answer {"files": [...]}, in the server's order; an error text when unreadable.
    static std::optional<QList<CloudFile>> listFromJson(const QByteArray &body, QString *error);
};
