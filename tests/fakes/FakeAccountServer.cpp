#include "fakes/FakeAccountServer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>

FakeAccountServer::FakeAccountServer(QObject *parent) : FakeHttpServer(parent)
{
    appleTokenClaims = {{QStringLiteral("userId"), QStringLiteral("user-apple-1")},
                        {QStringLiteral("name"), QStringLiteral("Alan Turing")}};
    linkTokenClaims = {{QStringLiteral("userId"), QStringLiteral("user-link-1")},
                       {QStringLiteral("name"), QStringLiteral("Katherine Johnson")}};
    githubTokenClaims = {{QStringLiteral("userId"), QStringLiteral("user-github-1")},
                         {QStringLiteral("name"), QStringLiteral("Linus")}};

    on("POST", QStringLiteral("/api/auth/verify-apple"), [this](const QHttpServerRequest &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        const QString idToken = body.value(QStringLiteral("id_token")).toString();
        if (idToken.isEmpty())
            return Answer::json({{QStringLiteral("error"), QStringLiteral("Missing identity token")}}, 400);
        const QString token = makeJWT(appleTokenClaims);
        addSecret(token);
        return Answer::json({{QStringLiteral("token"), token}, {QStringLiteral("email"), QStringLiteral("alan@example.net")}});
    });
    on("POST", QStringLiteral("/api/auth/send-magic-link"), [this](const QHttpServerRequest &request) {
        const QString email = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("email")).toString();
        if (!email.contains(QLatin1Char('@')))
            return Answer::json({{QStringLiteral("error"), QStringLiteral("Invalid email address")}}, 400);
        // The token names the address it was issued for, as the real server's does.
        QJsonObject claims = linkTokenClaims;
        if (!claims.contains(QStringLiteral("email")))
            claims.insert(QStringLiteral("email"), email);
        m_lastLinkToken = makeJWT(claims);
        addSecret(m_lastLinkToken);
        QUrl link(QStringLiteral("orvinta://auth"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), m_lastLinkToken);
        query.addQueryItem(QStringLiteral("email"), email);
        link.setQuery(query);
        m_lastLink = link.toString(QUrl::FullyEncoded);
        addSecret(m_lastLink);
        if (!answerWithDevLink)
            return Answer::json({{QStringLiteral("ok"), true}});
        return Answer::json({{QStringLiteral("devLink"), m_lastLink}});
    });
    // A user's picture, as a profile's picture address would name it.
    on("GET", QStringLiteral("/picture.png"), [](const QHttpServerRequest &) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        Answer answer;
        answer.body = buffer.data();
        answer.contentType = "image/png";
        return answer;
    });
    on("GET", QStringLiteral("/api/auth/verify-github"), [this](const QHttpServerRequest &request) {
        const QUrlQuery query = request.query();
        if (query.queryItemValue(QStringLiteral("code")).isEmpty())
            return Answer::json({{QStringLiteral("error"), QStringLiteral("GitHub sign-in failed")}}, 400);
        const QString token = makeJWT(githubTokenClaims);
        addSecret(token);
        QUrl back(QStringLiteral("orvinta://auth"));
        QUrlQuery answer;
        answer.addQueryItem(QStringLiteral("token"), token);
        answer.addQueryItem(QStringLiteral("email"), githubEmail);
        answer.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        back.setQuery(answer);
        return Answer::redirect(back.toString(QUrl::FullyEncoded));
    });
}
