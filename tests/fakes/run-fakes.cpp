// Runs the fake identity provider and account server side by side, for trying the application
// against them by hand: prints the address to put into ORVINTA_SIGN_IN_TEST_BASE.

#include "fakes/FakeAccountServer.h"
#include "fakes/FakeFileStore.h"
#include "fakes/FakeIdentityProvider.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

// One port for both: requests under /api/ go to the account server, the rest to the providers.
class CombinedFake : public FakeIdentityProvider
{
public:
    FakeAccountServer account;
    // Files and sharing under /api/files, answered here directly.
    FakeFileStore *files = new FakeFileStore(this);

    CombinedFake()
    {
        for (const char *path : {"/api/auth/verify-apple", "/api/auth/send-magic-link", "/api/auth/verify-github"}) {
            const QString p = QString::fromLatin1(path);
            const QByteArray method = p.endsWith(QLatin1String("github")) ? "GET" : "POST";
            on(method, p, [this, p, method](const QHttpServerRequest &request) { return forward(method, p, request); });
        }
        // What the e-mail would hold, for opening the link by hand.
        on("GET", QStringLiteral("/debug/last-link"), [this](const QHttpServerRequest &) {
            Answer answer;
            answer.contentType = "text/plain";
            answer.body = account.lastSignInLink().toUtf8();
            return answer;
        });
    }

private:
    Answer forward(const QByteArray &method, const QString &path, const QHttpServerRequest &request)
    {
        // The account server's handlers are reached through a loopback request of our own.
        QNetworkAccessManager network;
        QUrl url(account.baseUrl() + path);
        url.setQuery(request.query());
        QNetworkRequest forwarded(url);
        forwarded.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        forwarded.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = method == "GET" ? network.get(forwarded) : network.post(forwarded, request.body());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        if (reply->hasRawHeader("Location"))
            answer.headers.append({"Location", reply->rawHeader("Location")});
        delete reply;
        return answer;
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    CombinedFake fake;
    if (!fake.account.start() || !fake.start())
        return 1;
    std::printf("%s\n", qPrintable(fake.baseUrl()));
    std::fflush(stdout);
    QObject::connect(&fake.account, &FakeHttpServer::destroyed, &application, &QCoreApplication::quit);
    return application.exec();
}
