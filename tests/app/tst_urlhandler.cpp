// Where URLs opened from outside go: files are opened, sign-in links reach the sign-in code
// unchanged, other links bring the application forward and are said not to be known.

#include "app/URLHandler.h"

#include <QTest>

// Checks where URLHandler sends each incoming URL. Every callback is wired to a lambda that only
// records its argument or bumps a counter in a Calls record, and that record is then compared with
// the expected route. Each test builds its own handler over its own Calls, so nothing carries over
// between rows. Only two schemes are accepted, and the table's split into sign-in, unknown and
// unsupported follows from that predicate and each link's host and path.
class URLHandlerTest : public QObject
{
    Q_OBJECT

    struct Calls
    {
        QList<QUrl> files;
        QList<QUrl> signIns;
        QList<QUrl> unknown;
        QStringList unsupported;
        int activations = 0;
        int closes = 0;
    };

    // The caller owns the returned handler, and `calls` must outlive it because every lambda keeps
    // the raw pointer.
    static URLHandler *handler(Calls *calls)
    {
        auto *h = new URLHandler;
        h->onFileURL = [calls](const QUrl &u) { calls->files << u; };
        h->onSignInURL = [calls](const QUrl &u) { calls->signIns << u; };
        h->onActivateApp = [calls]() { ++calls->activations; };
        h->onCloseExtraWindows = [calls]() { ++calls->closes; };
        h->onUnknownLink = [calls](const QUrl &u) { calls->unknown << u; };
        h->onUnsupportedScheme = [calls](const QString &scheme) { calls->unsupported << scheme; };
        // Any other scheme is expected at onUnsupportedScheme: "https" for the web link row, and
        // an empty scheme for "auth?jwt=T", which parses as a relative URL.
        h->isAcceptedScheme = [](const QString &scheme) {
            return scheme == QLatin1String("orvinta") || scheme == QLatin1String("com.example.redirect");
        };
        return h;
    }

private slots:
    void routingTable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("route"); // file, signIn, unknown (an own scheme), unsupported
        QTest::addColumn<int>("activations");
        QTest::addColumn<int>("closes");
        // A file is expected to bring one activation and no closing of extra windows; every other
        // route expects two activations and one close.
        QTest::newRow("document") << "file:///home/u/flow.msd" << "file" << 1 << 0;
        QTest::newRow("document with spaces") << "file:///home/u/my%20flow.msd" << "file" << 1 << 0;
        QTest::newRow("oauth redirect") << "orvinta://oauth2redirect?code=X&state=Y" << "signIn" << 2 << 1;
        QTest::newRow("token redirect") << "orvinta://auth?CODE=X" << "signIn" << 2 << 1;
        QTest::newRow("e-mail link") << "orvinta://auth?jwt=T&email=a%40b.c" << "signIn" << 2 << 1;
        QTest::newRow("redirect scheme") << "com.example.redirect:/oauth2redirect?code=X" << "signIn" << 2 << 1;
        QTest::newRow("redirect scheme with host") << "com.example.redirect://oauth2redirect?code=X" << "signIn" << 2 << 1;
        // An accepted scheme alone is not enough: a host or path outside the sign-in ones, or no
        // host at all, is expected to be reported as unknown.
        QTest::newRow("other host") << "orvinta://settings" << "unknown" << 2 << 1;
        QTest::newRow("other path") << "com.example.redirect:/elsewhere?code=X" << "unknown" << 2 << 1;
        QTest::newRow("no host") << "orvinta:" << "unknown" << 2 << 1;
        QTest::newRow("web link") << "https://example.com/auth" << "unsupported" << 2 << 1;
        QTest::newRow("no scheme") << "auth?jwt=T" << "unsupported" << 2 << 1;
    }

    void routingTable()
    {
        QFETCH(QString, url);
        QFETCH(QString, route);
        QFETCH(int, activations);
        QFETCH(int, closes);
        Calls calls;
        std::unique_ptr<URLHandler> h(handler(&calls));
        const QUrl parsed(url);
        h->handleIncomingURL({parsed});
        // Exactly one of the four lists may hold the URL, and only once; the others must stay
        // empty.
        QCOMPARE(calls.files, route == QLatin1String("file") ? QList<QUrl>{parsed} : QList<QUrl>{});
        QCOMPARE(calls.signIns, route == QLatin1String("signIn") ? QList<QUrl>{parsed} : QList<QUrl>{});
        QCOMPARE(calls.unknown, route == QLatin1String("unknown") ? QList<QUrl>{parsed} : QList<QUrl>{});
        QCOMPARE(calls.unsupported, route == QLatin1String("unsupported") ? QStringList{parsed.scheme()} : QStringList{});
        QCOMPARE(calls.activations, activations);
        QCOMPARE(calls.closes, closes);
    }

    void onlyTheFirstUrlIsHandled()
    {
        Calls calls;
        std::unique_ptr<URLHandler> h(handler(&calls));
        // An empty list does nothing, not even bring the application forward.
        h->handleIncomingURL({});
        QCOMPARE(calls.activations, 0);
        h->handleIncomingURL({QUrl(QStringLiteral("file:///a.msd")), QUrl(QStringLiteral("file:///b.msd"))});
        QCOMPARE(calls.files, QList<QUrl>{QUrl(QStringLiteral("file:///a.msd"))});
    }

    void signInLinksPassUnchanged()
    {
        Calls calls;
        std::unique_ptr<URLHandler> h(handler(&calls));
        const QUrl link(QStringLiteral("orvinta://auth?jwt=a.b.c&email=x%2By%40z.org&extra=%20"));
        h->handleIncomingURL({link});
        QCOMPARE(calls.signIns.size(), 1);
        // Comparing the fully encoded forms catches any decoding or re-encoding of escapes such as
        // %2B and %40.
        QCOMPARE(calls.signIns.first().toString(QUrl::FullyEncoded), link.toString(QUrl::FullyEncoded));
    }
};

// Runs under a non-GUI application object, since nothing here needs widgets.
QTEST_GUILESS_MAIN(URLHandlerTest)
#include "tst_urlhandler.moc"
