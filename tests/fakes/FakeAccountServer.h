#pragma once

#include "fakes/FakeHttpServer.h"

#include <QJsonObject>

// Stand-in for the account server: Apple verification, sign-in link requests and the GitHub
// verification address, which sends the browser back to the application with a token.
class FakeAccountServer : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeAccountServer(QObject *parent = nullptr);

    // Claims of the tokens it issues, per way of signing in. A sign-in link's token also
    // carries the requested address as "email" unless linkTokenClaims sets one.
    QJsonObject appleTokenClaims;
    QJsonObject linkTokenClaims;
    QJsonObject githubTokenClaims;
    QString githubEmail = QStringLiteral("linus@example.dev");
    // The send-magic-link answer carries the link as "devLink".
    bool answerWithDevLink = true;

    // The link of the last sign-in link request (what the e-mail would hold).
    QString lastSignInLink() const { return m_lastLink; }
    QString lastLinkToken() const { return m_lastLinkToken; }

private:
    QString m_lastLink;
    QString m_lastLinkToken;
};
