#include "cloud/SharingError.h"

SharingError SharingError::passedOn(const QString &description)
{
    SharingError error(Case::passedOn);
    error.m_description = description;
    return error;
}

QString SharingError::localizedDescription() const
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
    }
    return {};
}
