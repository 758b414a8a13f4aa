#pragma once

#include <QString>

// A failure of the sharing client: one of the fixed cases with its message, or an error from
// below (the network, a body that does not decode) passed on with its own description.
class SharingError
{
public:
    enum class Case { serverError, notAuthenticated, invalidURL, invalidResponse, forbidden, fileNotFound,
                      invalidEmail, unknown, passedOn, sessionChanged };

    SharingError(Case kind = Case::unknown, int statusCode = 0) : m_case(kind), m_status(statusCode) {}
    static SharingError passedOn(const QString &description);
    // The same failure with the reason the server gave in its answer, said after the message.
    SharingError withServerText(const QString &text) const;
    // The reason a failed answer gives for itself: the "error" or "message" text of a JSON body,
    // on one line and shortened; empty when there is none.
    static QString serverTextOf(const QByteArray &body);

    // The same failure, marked as one after which the server's state is not known: the request
    // went out but no answer came, or the answer could not be read (the change may have been made).
    SharingError withStateUnknown() const;
    bool stateUnknown() const { return m_stateUnknown; }
    // The same failure, marked as the answer to a request of a session that has ended since
    // (the account signed out): whoever asked has been told of the sign-out already.
    SharingError ofEndedSession() const;
    bool endedSession() const { return m_endedSession; }

    Case kind() const { return m_case; }
    int statusCode() const { return m_status; }
    QString localizedDescription() const;

private:
    QString describe() const;
    Case m_case;
    int m_status = 0;
    QString m_description;
    QString m_serverText;
    bool m_stateUnknown = false;
    bool m_endedSession = false;
};
