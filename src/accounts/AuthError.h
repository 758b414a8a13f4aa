#pragma once

#include <QString>

class QNetworkReply;

// A sign-in failure: one of the fixed cases with its message, or an error that came from
// elsewhere (an answer of the account server or a provider, the network, the keyring), which
// carries its own description.
class AuthError
{
public:
    enum class Case {
        noWindow,
        notAuthenticated,
        noAccessToken,
        unknown,
        server,      // the account server or a provider answered with an error
        network,     // the request did not get an answer
        noKeyring,   // no Secret Service is reachable, so no session can be kept
        keyring,     // the keyring refused to store the session
    };

    AuthError(Case kind = Case::unknown) : m_case(kind) {}
    static AuthError server(int code, const QString &description);
    static AuthError network(const QString &description);
    // What a failed answer of the account server means for the user, by its status.
    static QString statusText(int status);
    // What a request without an answer means: it timed out, the server closed the connection
    // without answering, or the server could not be reached. `service` names who was asked (a
    // sign-in provider, else the account server).
    static QString transportText(const QNetworkReply *reply, const QString &service = accountServer());
    static QString accountServer() { return QStringLiteral("The account server"); }
    // The largest answer read from the account server or a sign-in provider (1 MB); a larger
    // one is cut off (AnswerSizeLimit) and counts as no answer.
    static constexpr qint64 maxAnswerBytes = 1 << 20;
    // The longest a request to the account server or a sign-in provider may take in all,
    // however slowly its answer keeps coming (60 s).
    static constexpr int requestTimeoutMs = 60 * 1000;
    // The same, as a clause ("it did not answer in time").
    static QString unansweredReason(const QNetworkReply *reply);
    // A request that may have been carried out although no answer came: the description says
    // what is not known.
    static AuthError outcomeUnknown(const QString &description);
    bool isOutcomeUnknown() const { return m_outcomeUnknown; }
    static AuthError keyring(bool unreachable, const QString &details = {});

    Case kind() const { return m_case; }
    QString domain() const;
    int code() const { return m_code; }
    QString localizedDescription() const;
    // The case as text, for log lines ("unknown", "server", ...).
    QString caseName() const;

    bool operator==(const AuthError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    int m_code = 0;
    QString m_description;
    bool m_outcomeUnknown = false;
};
