#include "cloud/SharingError.h"

#include <QJsonDocument>
#include <QJsonObject>

SharingError SharingError::passedOn(const QString &description)
{
    SharingError error(Case::passedOn);
    error.m_description = description;
    return error;
}

SharingError SharingError::withServerText(const QString &text) const
{
    SharingError error = *this;
    error.m_serverText = text;
    return error;
}

SharingError SharingError::withStateUnknown() const
{
    SharingError error = *this;
    error.m_stateUnknown = true;
    return error;
}

SharingError SharingError::ofEndedSession() const
{
    SharingError error = *this;
    error.m_endedSession = true;
    return error;
}

QString SharingError::localizedDescription() const
{
    QString message = describe();
    if (!m_serverText.isEmpty())
        message += QStringLiteral(" (") + m_serverText + QLatin1Char(')');
    return message;
}

QString SharingError::describe() const
{
    switch (m_case) {
    case Case::serverError: return QStringLiteral("Server error: ") + QString::number(m_status);
    case Case::notAuthenticated: return QStringLiteral("You must be signed in to share files");
    case Case::invalidURL: return QStringLiteral("Invalid URL");
    case Case::invalidResponse: return QStringLiteral("Invalid response from server");
    case Case::forbidden: return QStringLiteral("You don't have permission to perform this action");
    case Case::fileNotFound: return QStringLiteral("File not found");
    case Case::invalidEmail: return QStringLiteral("Invalid email address");
    case Case::unknown: return QStringLiteral("An unknown error occurred");
    case Case::passedOn: return m_description;
    case Case::sessionChanged:
        return QStringLiteral("The account's session changed while this window was open. Close it and choose "
                              "“Share…” again to see and change how this file is shared.");
    }
    return {};
}

QString SharingError::serverTextOf(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body.left(16 * 1024)).object();
    QString text;
    for (const char *key : {"error", "message"})
        if (object.value(QLatin1String(key)).isString()) {
            text = object.value(QLatin1String(key)).toString();
            break;
        }
    text = text.simplified();
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    constexpr int longest = 200;
    if (text.size() > longest)
        text = text.left(longest - 1) + QChar(0x2026);
    return text;
}
