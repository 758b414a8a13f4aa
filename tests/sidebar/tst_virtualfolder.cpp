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

    void storedFormIsExactBytes()
    {
        const QUuid rootId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        const QUuid subId = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"));
        VirtualFolder sub{subId, QStringLiteral("Caf\u00e9 \"q\" \\ \t\u0001"), {}, false};
        VirtualFolder root{rootId, QString(), {FileTreeItem::file(QStringLiteral("/home/u/a b.msd")), FileTreeItem::folder(sub)},
                           true};
        const QByteArray expected =
            "[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"name\":\"\",\"children\":["
            "{\"file\":{\"_0\":\"\\/home\\/u\\/a b.msd\"}},"
            "{\"folder\":{\"_0\":{\"id\":\"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9\",\"name\":\"Caf\xc3\xa9 \\\"q\\\" \\\\ \\t\\u0001\","
            "\"children\":[],\"isExpanded\":false}}}],\"isExpanded\":true}]";
        QCOMPARE(encodeVirtualFolders({root}), expected);
        const auto back = decodeVirtualFolders(expected);
        QVERIFY(back.has_value());
        QCOMPARE(*back, QList<VirtualFolder>{root});
        QCOMPARE(back->first().children.first().path(), QStringLiteral("/home/u/a b.msd"));
        // Members in another order, and unknown members, read the same.
        const QByteArray reordered =
            "[{\"isExpanded\":true,\"children\":[],\"extra\":1,\"name\":\"n\",\"id\":\"6f9619ff-8b86-d011-b42d-00c04fc964ff\"}]";
        const auto other = decodeVirtualFolders(reordered);
        QVERIFY(other.has_value());
        QCOMPARE(encodeVirtualFolders(*other),
                 QByteArray("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"name\":\"n\",\"children\":[],\"isExpanded\":true}]"));
    }

    void copiesAreIndependent()
    {
        VirtualFolder inner{QUuid::createUuid(), QStringLiteral("inner"), {}, true};
        VirtualFolder outer{QUuid::createUuid(), QStringLiteral("outer"), {FileTreeItem::folder(inner)}, true};
        VirtualFolder copy = outer;
        copy.children.first().folderRef().children.append(FileTreeItem::file(QStringLiteral("/x.msd")));
        QVERIFY(outer.children.first().folderRef().children.isEmpty());
        QVERIFY(!(copy == outer));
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
        QTest::newRow("not JSON") << QByteArray("[{") << false << QString();
        QTest::newRow("null name") << QByteArray("[{\"id\":" + id + ",\"name\":null,\"isExpanded\":true,\"children\":[]}]") << false << QString();
        QTest::newRow("braced id") << QByteArray("[{\"id\":\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\",\"name\":\"\",\"isExpanded\":true,\"children\":[]}]") << false << QString();
        QTest::newRow("file path not a string") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":true,\"children\":[{\"file\":{\"_0\":3}}]}]") << false << QString();
        QTest::newRow("bad item three levels down") << QByteArray("[{\"id\":" + id + ",\"name\":\"a\",\"isExpanded\":true,\"children\":[{\"folder\":{\"_0\":{\"id\":" + id + ",\"name\":\"b\",\"isExpanded\":true,\"children\":[{\"folder\":{\"_0\":{\"id\":" + id + ",\"name\":\"c\",\"isExpanded\":true,\"children\":[{}]}}}]}}}]}]") << false << QStringLiteral("Invalid number of keys found, expected one.");
        QTest::newRow("repeated ids and paths") << QByteArray("[{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":true,\"children\":[{\"file\":{\"_0\":\"/a\"}},{\"file\":{\"_0\":\"/a\"}}]},{\"id\":" + id + ",\"name\":\"\",\"isExpanded\":true,\"children\":[]}]") << true << QString();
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
