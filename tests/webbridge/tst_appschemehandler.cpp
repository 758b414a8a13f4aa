// The app:// scheme: which request paths serve which files of the page folder, with which
// types, and that nothing outside the folder is ever served. The same for the scheme of the
// application's own pages, where each page name reaches only its own folder.

#include "webbridge/AppSchemeHandler.h"
#include "webbridge/PageSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class AppSchemeHandlerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_resources;
    AppSchemeHandler m_handler{QStringLiteral("WebContent/chat")};

    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_resources.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_resources.isValid());
        write(QStringLiteral("WebContent/chat/index.html"), "<html>chat</html>");
        write(QStringLiteral("WebContent/chat/_next/static/app.js"), "app()");
        write(QStringLiteral("WebContent/chat/assets/logo.png"), "PNG");
        write(QStringLiteral("WebContent/chat/assets/logo.svg"), "<svg/>");
        write(QStringLiteral("WebContent/chat/assets/style.css"), "body{}");
        write(QStringLiteral("WebContent/chat/assets/font.woff2"), "wOF2");
        write(QStringLiteral("WebContent/chat/assets/UPPER.JS"), "x");
        write(QStringLiteral("WebContent/secret.txt"), "secret");
        write(QStringLiteral("WebContent/chat/assets-secret.txt"), "secret");
        QVERIFY(QFile::link(m_resources.filePath(QStringLiteral("WebContent/secret.txt")),
                            m_resources.filePath(QStringLiteral("WebContent/chat/assets/linked.txt"))));
        QVERIFY(QFile::link(m_resources.filePath(QStringLiteral("WebContent")),
                            m_resources.filePath(QStringLiteral("WebContent/chat/assets/up"))));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("servedOrDescription");
        QTest::addColumn<QByteArray>("mimeType");

        const QByteArray html = "text/html";
        QTest::newRow("host names the page") << "app://index.html" << 200 << "<html>chat</html>" << html;
        QTest::newRow("host with slash") << "app://index.html/" << 200 << "<html>chat</html>" << html;
        QTest::newRow("empty host") << "app:///index.html" << 200 << "<html>chat</html>" << html;
        QTest::newRow("script under _next") << "app://index.html/_next/static/app.js" << 200 << "app()"
                                            << QByteArray("application/javascript");
        QTest::newRow("png is plain bytes") << "app://index.html/assets/logo.png" << 200 << "PNG"
                                            << QByteArray("application/octet-stream");
        QTest::newRow("svg") << "app://index.html/assets/logo.svg" << 200 << "<svg/>" << QByteArray("image/svg+xml");
        QTest::newRow("css") << "app://index.html/assets/style.css" << 200 << "body{}" << QByteArray("text/css");
        QTest::newRow("font") << "app://index.html/assets/font.woff2" << 200 << "wOF2" << QByteArray("font/woff2");
        QTest::newRow("upper-case extension") << "app://index.html/assets/UPPER.JS" << 200 << "x"
                                              << QByteArray("application/octet-stream");
        QTest::newRow("assets as host") << "app://assets/logo.svg" << 404 << "File not found: /logo.svg" << QByteArray();
        QTest::newRow("assets alone") << "app://assets" << 404 << "File not found: /assets" << QByteArray();
        QTest::newRow("unknown pattern") << "app://index.html/about" << 404 << "File not found: /about" << QByteArray();
        QTest::newRow("missing asset") << "app://index.html/assets/none.js" << 404 << "File not found: /assets/none.js"
                                       << QByteArray();
        // Nothing outside the page folder, however the path is written.
        QTest::newRow("dot-dot") << "app://index.html/assets/../../secret.txt" << 403 << "" << QByteArray();
        QTest::newRow("encoded dot-dot") << "app://index.html/assets/%2e%2e/%2E%2E/secret.txt" << 403 << "" << QByteArray();
        QTest::newRow("encoded slashes") << "app://index.html/_next/..%2f..%2fsecret.txt" << 403 << "" << QByteArray();
        QTest::newRow("sibling by prefix") << "app://index.html/assets/../../chat/assets-secret.txt" << 403 << ""
                                           << QByteArray();
        QTest::newRow("file link out") << "app://index.html/assets/linked.txt" << 403 << "" << QByteArray();
        QTest::newRow("folder link out") << "app://index.html/assets/up/secret.txt" << 403 << "" << QByteArray();
    }

    void answers()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QString, servedOrDescription);
        QFETCH(QByteArray, mimeType);
        const AppSchemeHandler::Answer a = m_handler.answer(QUrl(url), m_resources.path());
        QCOMPARE(a.status, status);
        if (status == 200) {
            QCOMPARE(a.body, servedOrDescription.toUtf8());
            QCOMPARE(a.mimeType, mimeType);
        } else {
            QVERIFY(a.body.isEmpty());
            if (!servedOrDescription.isEmpty())
                QCOMPARE(a.description, servedOrDescription);
        }
    }

    void noUrlIsInvalid()
    {
        QCOMPARE(m_handler.answer(QUrl(), m_resources.path()).status, 400);
    }

    void pageSchemeServesEachPageItsFolder_data()
    {
        write(QStringLiteral("WebContent/index.html"), "<html>diagram</html>");
        write(QStringLiteral("WebContent/index.js"), "draw()");
        write(QStringLiteral("WebContent/codicon.ttf"), "TTF");
        write(QStringLiteral("Other/guide.html"), "<html>guide</html>");
        write(QStringLiteral("outside.txt"), "outside");
        QFile::link(m_resources.filePath(QStringLiteral("outside.txt")), m_resources.filePath(QStringLiteral("WebContent/out.txt")));
        QFile::link(m_resources.path(), m_resources.filePath(QStringLiteral("WebContent/root")));
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("mimeType");
        QTest::newRow("page") << "orvinta-page://index/index.html" << 200 << QByteArray("<html>diagram</html>") << QByteArray("text/html");
        QTest::newRow("its script") << "orvinta-page://index/index.js" << 200 << QByteArray("draw()") << QByteArray("application/javascript");
        QTest::newRow("font") << "orvinta-page://index/codicon.ttf" << 200 << QByteArray("TTF") << QByteArray("font/ttf");
        QTest::newRow("subfolder") << "orvinta-page://index/chat/index.html" << 200 << QByteArray("<html>chat</html>") << QByteArray("text/html");
        QTest::newRow("other page, own folder") << "orvinta-page://guide/guide.html" << 200 << QByteArray("<html>guide</html>") << QByteArray("text/html");
        QTest::newRow("other page, not its folder") << "orvinta-page://guide/index.js" << 404 << QByteArray() << QByteArray();
        QTest::newRow("page not served") << "orvinta-page://secret/secret.txt" << 404 << QByteArray() << QByteArray();
        QTest::newRow("folder itself") << "orvinta-page://index/" << 404 << QByteArray() << QByteArray();
        QTest::newRow("dot-dot") << "orvinta-page://index/../outside.txt" << 403 << QByteArray() << QByteArray();
        QTest::newRow("encoded dot-dot") << "orvinta-page://index/%2e%2e/outside.txt" << 403 << QByteArray() << QByteArray();
        QTest::newRow("encoded slashes") << "orvinta-page://index/chat%2f..%2f..%2foutside.txt" << 403 << QByteArray() << QByteArray();
        QTest::newRow("file link out") << "orvinta-page://index/out.txt" << 403 << QByteArray() << QByteArray();
        QTest::newRow("folder link out") << "orvinta-page://index/root/outside.txt" << 403 << QByteArray() << QByteArray();
        QTest::newRow("another scheme") << "app://index/index.html" << 404 << QByteArray() << QByteArray();
    }

    void pageSchemeServesEachPageItsFolder()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, mimeType);
        PageSchemeHandler handler;
        QCOMPARE(handler.servePage(QStringLiteral("index"), m_resources.filePath(QStringLiteral("WebContent"))),
                 QUrl(QStringLiteral("orvinta-page://index/index.html")));
        handler.servePage(QStringLiteral("guide"), m_resources.filePath(QStringLiteral("Other")));
        const PageSchemeHandler::Answer a = handler.answer(QUrl(url));
        QCOMPARE(a.status, status);
        QCOMPARE(a.body, body);
        QCOMPARE(a.mimeType, mimeType);
    }
};

QTEST_GUILESS_MAIN(AppSchemeHandlerTest)
#include "tst_appschemehandler.moc"
