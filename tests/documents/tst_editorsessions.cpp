// Which document an editor session showed stays known while keys typed in it may still come in,
// however many sessions began since; sessions whose keys have all come in are let go.
#include "documents/EditorSessions.h"

#include <QTest>

class TestEditorSessions : public QObject
{
    Q_OBJECT

private slots:
    void aSessionWithKeysOnTheirWayIsRemembered()
    {
        EditorSessions sessions;
        const QString a = QStringLiteral("/docs/a.msd");
        // Five keys typed into a, none handled yet, then many switches while the page is held.
        const int first = sessions.begin(a, 0, 0);
        int last = first;
        for (int i = 0; i < 40; ++i)
            last = sessions.begin(QStringLiteral("/docs/other-%1.msd").arg(i % 3), 5, 0);
        QVERIFY(sessions.ownerOf(first));
        QCOMPARE(sessions.ownerOf(first)->path, std::optional<QString>(a));
        QCOMPARE(sessions.ownerOf(last)->path, std::optional<QString>(QStringLiteral("/docs/other-0.msd")));

        // The keys came in: the earliest sessions are let go, the latest few are still known.
        last = sessions.begin(std::nullopt, 5, 5);
        QVERIFY(!sessions.ownerOf(first));
        QVERIFY(sessions.ownerOf(last - 1));
        QCOMPARE(sessions.ownerOf(last)->path, std::nullopt);
    }

    void sessionsWithoutKeysOnTheirWayAreLetGo()
    {
        EditorSessions sessions;
        const int first = sessions.begin(QStringLiteral("/docs/a.msd"), 0, 0);
        for (int i = 1; i <= 40; ++i)
            sessions.begin(QStringLiteral("/docs/b.msd"), i, i);
        QVERIFY(!sessions.ownerOf(first));
        QVERIFY(sessions.ownerOf(sessions.current() - 1));
    }
};

QTEST_GUILESS_MAIN(TestEditorSessions)
#include "tst_editorsessions.moc"
