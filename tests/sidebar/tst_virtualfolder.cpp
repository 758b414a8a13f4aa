// The stored form of the virtual folder tree.

#include "sidebar/VirtualFolder.h"

#include <QTest>

class VirtualFolderTest : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsNestingOrderAndFlags()
    {
        VirtualFolder inner{QUuid::createUuid(), QStringLiteral("deep"), {FileTreeItem::file(QStringLiteral("/d/x.msd"))}, false};
        VirtualFolder middle{QUuid::createUuid(), QStringLiteral("middle"), {FileTreeItem::folder(inner)}, true};
        VirtualFolder top{QUuid::createUuid(), QStringLiteral("top"),
                          {FileTreeItem::file(QStringLiteral("/t/b.msd")), FileTreeItem::folder(middle)}, false};
        VirtualFolder root{QUuid::createUuid(), QString(), {FileTreeItem::file(QStringLiteral("/r/a.msd"))}, true};
        const QList<VirtualFolder> tree{root, top};
        const QByteArray stored = encodeVirtualFolders(tree);
        QVERIFY(stored.contains("\\/r\\/a.msd")); // slashes are escaped in the stored text
        QVERIFY(!stored.contains(' '));
        const auto decoded = decodeVirtualFolders(stored);
        QVERIFY(decoded.has_value());
        QCOMPARE(*decoded, tree);
        QCOMPARE(decoded->first().children.first().path(), QStringLiteral("/r/a.msd"));
        QCOMPARE(encodeVirtualFolders({}), QByteArray("[]"));
    }

    void decodingIsAllOrNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        const QByteArray id = "\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"";
        QTest::newRow("file with extra member") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":true,\"children\":[{\"file\":{\"_0\":\"/a\"},\"x\":1}]}]") << true << QString();
        QTest::newRow("lower-case id") << QByteArray("[{\"id\":\"6f9619ff-8b86-d011-b42d-00c04fc964ff\",\"name\":\"n\",\"isExpanded\":false,\"children\":[]}]") << true << QString();
        QTest::newRow("both cases") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":true,\"children\":[{\"file\":{\"_0\":\"/a\"},\"folder\":{\"_0\":{}}}]}]") << false << QStringLiteral("Invalid number of keys found, expected one.");
        QTest::newRow("empty item") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":true,\"children\":[{}]}]") << false << QStringLiteral("Invalid number of keys found, expected one.");
        QTest::newRow("no isExpanded") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"children\":[]}]") << false << QString();
        QTest::newRow("number for isExpanded") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":1,\"children\":[]}]") << false << QString();
        QTest::newRow("bad id") << QByteArray("[{\"id\":\"nope\",\"name\":\"\",\"isExpanded\":true,\"children\":[]}]") << false << QString();
        QTest::newRow("not an array") << QByteArray("{}") << false << QString();
    }
    void decodingIsAllOrNothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QString message;
        const auto decoded = decodeVirtualFolders(json, &message);
        QCOMPARE(decoded.has_value(), ok);
        if (!error.isEmpty())
            QCOMPARE(message, error);
        if (ok && json.contains("6f9619ff"))
            QVERIFY(encodeVirtualFolders(*decoded).contains("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    }

    void identityAndEquality()
    {
        VirtualFolder a{QUuid::createUuid(), QStringLiteral("Caf\u00e9"), {}, true};
        VirtualFolder b = a;
        b.name = QStringLiteral("Cafe\u0301"); // decomposed form is the same name
        QCOMPARE(a, b);
        b.isExpanded = false;
        QVERIFY(!(a == b));
        QCOMPARE(FileTreeItem::folder(a).id(), a.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(FileTreeItem::file(QStringLiteral("/x.msd")).id(), QStringLiteral("/x.msd"));
        QVERIFY(!(FileTreeItem::file(QStringLiteral("/x")) == FileTreeItem::folder(a)));
    }
};

QTEST_GUILESS_MAIN(VirtualFolderTest)
#include "tst_virtualfolder.moc"
