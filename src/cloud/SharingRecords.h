#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The JSON records of the account server's sharing interface. Keys are the field names; dates
// travel as ISO 8601 text in UTC with whole seconds and a Z. Optional fields are left out when
// they hold nothing and read back from an absent key or a null alike; a required key that is
// missing, null or of the wrong type makes the whole record unreadable.

enum class SharePermission { view, edit };

QString rawValue(SharePermission permission);
std::optional<SharePermission> sharePermissionFromRaw(const QString &raw);
QList<SharePermission> allSharePermissions();

QString isoDateText(const QDateTime &date);
std::optional<QDateTime> dateFromIsoText(const QString &text);

// Why a record could not be read: the key path and the problem.
struct DecodingError
{
    QString keyPath;
    QString problem;
    QString description() const;
};

struct ShareLinkResponse
{
    QString token;
    SharePermission permission = SharePermission::view;
    bool hasPassword = false;
    std::optional<QDateTime> expiresAt;
    std::optional<QDateTime> createdAt;

    QJsonObject toJson() const;
    static std::optional<ShareLinkResponse> fromJson(const QJsonValue &value, DecodingError *error,
                                                     const QString &path = {});
};

struct FileAccess
{
    QString id;
    std::optional<QString> userId;
    QString email;
    SharePermission permission = SharePermission::view;
    std::optional<QDateTime> createdAt;

    QJsonObject toJson() const;
    static std::optional<FileAccess> fromJson(const QJsonValue &value, DecodingError *error, const QString &path = {});
};

struct FileShareInfo
{
    QString fileId;
    std::optional<ShareLinkResponse> shareLink;
    QList<FileAccess> sharedUsers;

    QJsonObject toJson() const;
    static std::optional<FileShareInfo> fromJson(const QJsonValue &value, DecodingError *error,
                                                 const QString &path = {});
};

struct CreateShareLinkRequest
{
    SharePermission permission = SharePermission::view;
    std::optional<QString> password;
    std::optional<QDateTime> expiresAt;

    QJsonObject toJson() const;
};

// Written only. The two flags decide whether "password" and "expiresAt" go out at all; when
// they do, an empty value goes out as an explicit null (which clears it on the server).
struct UpdateShareLinkRequest
{
    std::optional<SharePermission> permission;
    std::optional<QString> password;
    std::optional<QDateTime> expiresAt;
    std::optional<bool> revoke;
    bool shouldUpdateExpiresAt = false;
    bool shouldUpdatePassword = false;

    QJsonObject toJson() const;
};

struct ShareWithUsersRequest
{
    struct UserPermission
    {
        QString email;
        SharePermission permission = SharePermission::view;
        QJsonObject toJson() const;
    };
    QList<UserPermission> users;

    QJsonObject toJson() const;
};

struct UpdateAccessRequest
{
    QString accessId;
    SharePermission permission = SharePermission::view;

    QJsonObject toJson() const;
};
