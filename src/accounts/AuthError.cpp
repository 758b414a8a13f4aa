/*
 * Builds AuthError values and turns failures into text for the user and the log. The static makers
 * set the case plus a code or description. statusText maps an account-server status to a sentence.
 * transportText and unansweredReason describe a reply that got no usable answer: first by the kind
 * NetworkAnswer gives it, then by whether the connection closed without an answer, else by the
 * reply's own error string. localizedDescription and caseName switch over every case.
 */
#include "accounts/AuthError.h"
#include "platform/NetworkRequests.h"

#include "platform/NetworkFailureText.h"

#include <QNetworkReply>

AuthError AuthError::server(int code, const QString &description)
{
    AuthError error(Case::server);
    error.m_code = code;
    error.m_description = description;
    return error;
}

AuthError AuthError::network(const QString &description)
{
    AuthError error(Case::network);
    error.m_description = description;
    return error;
}

AuthError AuthError::keyring(bool unreachable, const QString &details)
{
    // When unreachable is true the noKeyring message ignores details; the keyring case appends
    // them in parentheses.
    AuthError error(unreachable ? Case::noKeyring : Case::keyring);
    error.m_description = details;
    return error;
}

QString AuthError::statusText(int status)
{
    const QString code = QStringLiteral(" (status ") + QString::number(status) + QStringLiteral(").");
    // For example, status 403 gives "The account server refused the sign-in (status 403)."
    if (status == 401 || status == 403)
        return QStringLiteral("The account server refused the sign-in") + code;
    if (status == 429)
        return QStringLiteral("The account server is busy. Try again in a moment") + code;
    // The range is inclusive. Anything else, such as 404 or even 200, falls through to the generic
    // last sentence.
    if (status >= 500 && status <= 599)
        return QStringLiteral("The account server is not working right now. Try again later") + code;
    return QStringLiteral("The account server gave an answer that could not be used") + code;
}

QString AuthError::transportText(const QNetworkReply *reply, const QString &service)
{
    switch (NetworkAnswer::of(reply).kind()) {
    case NetworkAnswer::Kind::tooLarge:
        return service + QStringLiteral("'s answer was too large to be read. Try again later.");
    case NetworkAnswer::Kind::unreadable:
        return service + QStringLiteral("'s answer could not be read whole. Try again later.");
    case NetworkAnswer::Kind::redirected:
        return service + QStringLiteral(" sent the request on to another address, which is not followed.");
    case NetworkAnswer::Kind::timedOut:
        return service + QStringLiteral(" did not answer in time. Check the network and try again.");
    // status and noAnswer carry no specific reason here, so they go on to the connection checks
    // below the switch.
    case NetworkAnswer::Kind::status:
    case NetworkAnswer::Kind::noAnswer:
        break;
    }
    if (NetworkFailureText::closedWithoutAnswer(reply))
        return service + QStringLiteral(" closed the connection without answering. Try again.");
    // errorString is inserted verbatim inside the parentheses after the service name.
    return service + QStringLiteral(" cannot be reached (") + reply->errorString() + QStringLiteral(").");
}

QString AuthError::unansweredReason(const QNetworkReply *reply)
{
    // Follows the same order as transportText but yields a bare clause to embed in a longer
    // sentence.
    switch (NetworkAnswer::of(reply).kind()) {
    case NetworkAnswer::Kind::tooLarge: return QStringLiteral("its answer was too large to be read");
    case NetworkAnswer::Kind::unreadable: return QStringLiteral("its answer could not be read whole");
    case NetworkAnswer::Kind::redirected: return QStringLiteral("it sent the request on to another address");
    case NetworkAnswer::Kind::timedOut: return QStringLiteral("it did not answer in time");
    case NetworkAnswer::Kind::status:
    case NetworkAnswer::Kind::noAnswer:
        break;
    }
    if (NetworkFailureText::closedWithoutAnswer(reply))
        return QStringLiteral("it closed the connection without answering");
    return reply->errorString();
}

AuthError AuthError::outcomeUnknown(const QString &description)
{
    // Reuses the network case, so only the flag tells it apart. operator== compares the case
    // alone, so it equals a plain network error.
    AuthError error(Case::network);
    error.m_description = description;
    error.m_outcomeUnknown = true;
    return error;
}

QString AuthError::domain() const
{
    // Only the network case (including outcomeUnknown) maps to "Network"; server and keyring
    // errors stay in "AuthError".
    return m_case == Case::network ? QStringLiteral("Network") : QStringLiteral("AuthError");
}

QString AuthError::localizedDescription() const
{
    switch (m_case) {
    case Case::noWindow:
        return QStringLiteral("No window available for authentication");
    case Case::notAuthenticated:
        return QStringLiteral("User is not authenticated");
    case Case::noAccessToken:
        return QStringLiteral("No access token available");
    case Case::unknown:
        return QStringLiteral("Unknown authentication error");
    case Case::server:
    case Case::network:
        // Returns the stored description unchanged, which is empty when built from a bare Case.
        return m_description;
    case Case::noKeyring:
        return QStringLiteral("No keyring is available to keep the sign-in safe. Start the desktop's "
                              "keyring (Secret Service) and try again; nothing was stored.");
    case Case::keyring:
        return QStringLiteral("The keyring did not store the sign-in; nothing was stored.")
               + (m_description.isEmpty() ? QString() : QStringLiteral(" (") + m_description + QLatin1Char(')'));
    }
    // Reached only for a value outside the listed enumerators, for example one cast from an int.
    return QString();
}

QString AuthError::caseName() const
{
    switch (m_case) {
    case Case::noWindow: return QStringLiteral("noWindow");
    case Case::notAuthenticated: return QStringLiteral("notAuthenticated");
    case Case::noAccessToken: return QStringLiteral("noAccessToken");
    case Case::unknown: return QStringLiteral("unknown");
    case Case::server: return QStringLiteral("server");
    case Case::network: return QStringLiteral("network");
    case Case::noKeyring: return QStringLiteral("noKeyring");
    case Case::keyring: return QStringLiteral("keyring");
    }
    return QString();
}
