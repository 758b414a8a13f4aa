/*
 * Turns the sharing records to and from JSON objects. Each fromJson builds a Reader over one
 * object and pulls the fields through it in a fixed order. It gives back nothing once any read
 * failed, and writes the first problem with its dotted key path into the caller's DecodingError
 * when one is given. Nested records (a share link, each shared user) are read by their own
 * fromJson with the path extended. Writers put optional fields in only when set, and dates go
 * through isoDateText.
 */
#include "cloud/SharingRecords.h"

#include <QJsonArray>
#include <QTimeZone>

// Any value other than edit is written as view.
QString rawValue(SharePermission permission)
{
    return permission == SharePermission::edit ? QStringLiteral("edit") : QStringLiteral("view");
}

std::optional<SharePermission> sharePermissionFromRaw(const QString &raw)
{
    // Matching is exact, case included: "View" or "EDIT" reads as no permission.
    if (raw == QLatin1String("view"))
        return SharePermission::view;
    if (raw == QLatin1String("edit"))
        return SharePermission::edit;
    return std::nullopt;
}

QList<SharePermission> allSharePermissions()
{
    return {SharePermission::view, SharePermission::edit};
}

QString isoDateText(const QDateTime &date)
{
    // The format drops milliseconds, so a date written and read back can lose its fraction; the
    // text always ends in a literal Z after the UTC conversion.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The shortest accepted text is a date, a T, a time of whole seconds and a Z: ten, one, eight and
// one characters, twenty in all, hence the length floor and the T at index 10.
std::optional<QDateTime> dateFromIsoText(const QString &text)
{
    // Internet date-time only: a date, a time and a zone (Z or an offset); fractions allowed.
    if (text.size() < 20 || text.at(10) != QLatin1Char('T'))
        return std::nullopt;
    const QChar last = text.back();
    // An offset ends the text as a sign, two digits, a colon and two digits, so the sign sits six
    // from the end; nineteen characters before it make at least 25. A time with no zone is refused
    // before Qt parses it.
    const bool zoned = last == QLatin1Char('Z') || (text.size() >= 25 && (text.at(text.size() - 6) == QLatin1Char('+')
                                                                          || text.at(text.size() - 6) == QLatin1Char('-')));
    if (!zoned)
        return std::nullopt;
    // Qt checks the digits and ranges here; fractions of a second are accepted.
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString DecodingError::description() const
{
    // An error at the root of the body has an empty key path and reads as top level.
    return QStringLiteral("The data couldn't be read because it isn't in the correct format (%1: %2).")
        .arg(keyPath.isEmpty() ? QStringLiteral("top level") : keyPath, problem);
}

namespace {

// Reads the members of one object, remembering the first problem with its key path.
class Reader
{
public:
    // A value that is not an object fails at once under the reader's own path. The empty object
    // read in its place makes every later read come back empty, and those failures are not
    // recorded.
    Reader(const QJsonValue &value, DecodingError *error, const QString &path) : m_error(error), m_path(path)
    {
        if (!value.isObject())
            fail(QString(), QStringLiteral("expected an object"));
        m_object = value.toObject();
    }
    bool ok() const { return m_ok; }

    QString pathOf(const QString &key) const { return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key; }

    // Only the first problem is kept, so the error names the earliest failed key in the order
    // fields are read. A null error pointer still lets ok() report the failure.
    void fail(const QString &key, const QString &problem)
    {
        if (!m_ok)
            return;
        m_ok = false;
        if (m_error)
            *m_error = {key.isEmpty() ? m_path : pathOf(key), problem};
    }

    // A missing key and a null are told apart in the problem text. The value is returned either
    // way, so callers check ok() before trusting it.
    QJsonValue required(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            fail(key, QStringLiteral("missing key"));
        else if (value.isNull())
            fail(key, QStringLiteral("null where a value is required"));
        return value;
    }

    QString string(const QString &key)
    {
        const QJsonValue value = required(key);
        // The type is checked only while no earlier read failed, since a second problem would not
        // be recorded anyway.
        if (m_ok && !value.isString())
            fail(key, QStringLiteral("expected a string"));
        return value.toString();
    }
    bool boolean(const QString &key)
    {
        const QJsonValue value = required(key);
        if (m_ok && !value.isBool())
            fail(key, QStringLiteral("expected a boolean"));
        return value.toBool();
    }
    // An unknown word fails the record, and view is returned only to fill the field.
    SharePermission permission(const QString &key)
    {
        const QString text = string(key);
        const auto permission = sharePermissionFromRaw(text);
        if (m_ok && !permission)
            fail(key, QStringLiteral("unknown permission \"%1\"").arg(text));
        return permission.value_or(SharePermission::view);
    }
    // Absent and null both mean no value; any other non-string type fails the record.
    std::optional<QString> optionalString(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            fail(key, QStringLiteral("expected a string"));
            return std::nullopt;
        }
        return value.toString();
    }
    // A string that is not such a date-time, for example one without a zone, fails the record
    // rather than being left out.
    std::optional<QDateTime> optionalDate(const QString &key)
    {
        const auto text = optionalString(key);
        if (!text)
            return std::nullopt;
        const auto date = dateFromIsoText(*text);
        if (!date)
            fail(key, QStringLiteral("expected an ISO 8601 date"));
        return date;
    }
    // Raw access with no check, for a nested record whose own fromJson does the checking.
    QJsonValue value(const QString &key) const { return m_object.value(key); }

private:
    QJsonObject m_object;
    DecodingError *m_error;
    QString m_path;
    bool m_ok = true;
};

void putDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date)
{
    if (date)
        object.insert(key, isoDateText(*date));
}

} // namespace

QJsonObject ShareLinkResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("token"), token},
                       {QStringLiteral("permission"), rawValue(permission)},
                       {QStringLiteral("hasPassword"), hasPassword}};
    putDate(object, QStringLiteral("expiresAt"), expiresAt);
    putDate(object, QStringLiteral("createdAt"), createdAt);
    return object;
}

std::optional<ShareLinkResponse> ShareLinkResponse::fromJson(const QJsonValue &value, DecodingError *error,
                                                             const QString &path)
{
    // Every field is read even after one fails; the record is given back only when all reads
    // succeeded.
    Reader in(value, error, path);
    ShareLinkResponse link;
    link.token = in.string(QStringLiteral("token"));
    link.permission = in.permission(QStringLiteral("permission"));
    link.hasPassword = in.boolean(QStringLiteral("hasPassword"));
    link.expiresAt = in.optionalDate(QStringLiteral("expiresAt"));
    link.createdAt = in.optionalDate(QStringLiteral("createdAt"));
    if (!in.ok())
        return std::nullopt;
    return link;
}

QJsonObject FileAccess::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("permission"), rawValue(permission)}};
    if (userId)
        object.insert(QStringLiteral("userId"), *userId);
    putDate(object, QStringLiteral("createdAt"), createdAt);
    return object;
}

std::optional<FileAccess> FileAccess::fromJson(const QJsonValue &value, DecodingError *error, const QString &path)
{
    Reader in(value, error, path);
    FileAccess access;
    access.id = in.string(QStringLiteral("id"));
    access.userId = in.optionalString(QStringLiteral("userId"));
    access.email = in.string(QStringLiteral("email"));
    access.permission = in.permission(QStringLiteral("permission"));
    access.createdAt = in.optionalDate(QStringLiteral("createdAt"));
    if (!in.ok())
        return std::nullopt;
    return access;
}

QJsonObject FileShareInfo::toJson() const
{
    QJsonArray users;
    for (const FileAccess &access : sharedUsers)
        users.append(access.toJson());
    QJsonObject object{{QStringLiteral("fileId"), fileId}, {QStringLiteral("sharedUsers"), users}};
    if (shareLink)
        object.insert(QStringLiteral("shareLink"), shareLink->toJson());
    return object;
}

std::optional<FileShareInfo> FileShareInfo::fromJson(const QJsonValue &value, DecodingError *error,
                                                     const QString &path)
{
    Reader in(value, error, path);
    FileShareInfo info;
    info.fileId = in.string(QStringLiteral("fileId"));
    // An absent or null shareLink leaves it empty; anything else must read as a whole link, whose
    // own Reader writes any problem under the path shareLink.
    const QJsonValue link = in.value(QStringLiteral("shareLink"));
    // The in.ok() test matters because the nested reader writes to the same error and would
    // replace a fileId problem already recorded.
    if (in.ok() && !link.isUndefined() && !link.isNull()) {
        info.shareLink = ShareLinkResponse::fromJson(link, error, in.pathOf(QStringLiteral("shareLink")));
        if (!info.shareLink)
            return std::nullopt;
    }
    // sharedUsers is required even when there are none: a missing or null list fails, while an
    // empty array gives no users.
    const QJsonValue users = in.required(QStringLiteral("sharedUsers"));
    if (in.ok() && !users.isArray())
        in.fail(QStringLiteral("sharedUsers"), QStringLiteral("expected an array"));
    if (!in.ok())
        return std::nullopt;
    const QJsonArray list = users.toArray();
    // The first bad element ends the read, and its path carries the index: with an empty outer
    // path, a missing email in the third entry reads as sharedUsers[2].email.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto access = FileAccess::fromJson(list.at(i), error,
                                                 in.pathOf(QStringLiteral("sharedUsers[%1]").arg(i)));
        if (!access)
            return std::nullopt;
        info.sharedUsers.append(*access);
    }
    return info;
}

QJsonObject CreateShareLinkRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("permission"), rawValue(permission)}};
    if (password)
        object.insert(QStringLiteral("password"), *password);
    putDate(object, QStringLiteral("expiresAt"), expiresAt);
    return object;
}

QJsonObject UpdateShareLinkRequest::toJson() const
{
    QJsonObject object;
    if (permission)
        object.insert(QStringLiteral("permission"), rawValue(*permission));
    // The flag alone decides whether a password goes out: with it set and no password, a null is
    // sent; without it, a password that is set is not sent.
    if (shouldUpdatePassword)
        object.insert(QStringLiteral("password"), password ? QJsonValue(*password) : QJsonValue(QJsonValue::Null));
    if (shouldUpdateExpiresAt)
        object.insert(QStringLiteral("expiresAt"),
                      expiresAt ? QJsonValue(isoDateText(*expiresAt)) : QJsonValue(QJsonValue::Null));
    // permission and revoke go out only when set, so a request with nothing set writes an empty
    // object.
    if (revoke)
        object.insert(QStringLiteral("revoke"), *revoke);
    return object;
}

QJsonObject ShareWithUsersRequest::UserPermission::toJson() const
{
    return {{QStringLiteral("email"), email}, {QStringLiteral("permission"), rawValue(permission)}};
}

QJsonObject ShareWithUsersRequest::toJson() const
{
    QJsonArray list;
    for (const UserPermission &user : users)
        list.append(user.toJson());
    // An empty user list still goes out as an empty users array.
    return {{QStringLiteral("users"), list}};
}

QJsonObject UpdateAccessRequest::toJson() const
{
    return {{QStringLiteral("accessId"), accessId}, {QStringLiteral("permission"), rawValue(permission)}};
}
