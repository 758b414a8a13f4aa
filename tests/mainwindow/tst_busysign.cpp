// The busy sign over the editor and diagram panes, with the pane's page held (SIGSTOP) so that
// it is behind what it was asked for as long as the suite likes: the sign comes while the page
// is behind and goes as soon as it has caught up, over that pane only.
#include "AppWindowSuite.h"
#include "HeldPage.h"
#include "app/AppDelegate.h"
#include "platform/BusySign.h"

#include <QTest>

namespace {

const QString kA = QStringLiteral("sequenceDiagram\n    Alice->>Bob: first\n");
const QString kB = QStringLiteral("sequenceDiagram\n    Alice->>Bob: second\n");

} // namespace

class TestBusySign : public AppWindowSuite
{
    Q_OBJECT

    WebView *pane(const QString &name) const { return name == QLatin1String("editor") ? editor() : diagram(); }
    static BusySign *sign(WebView *view) { return view->findChild<BusySign *>(); }
    // shown by itself (the pane may be folded away in this window's arrangement)
    static bool shown(WebView *view) { return sign(view) && !sign(view)->isHidden(); }
    bool drawn(const QString &words)
    {
        return PageTest::value(diagram(), QStringLiteral("document.querySelector('.msd-container').textContent"))
            .toString()
            .contains(words);
    }

private slots:
    void initTestCase() { QVERIFY(openWindow()); }
    void cleanupTestCase() { closeWindow(); }

    void eachPaneHasItsSignHiddenOnceItsPageHasCaughtUp()
    {
        for (WebView *view : {editor(), diagram()}) {
            QVERIFY(sign(view));
            QTRY_VERIFY(!view->isBusy());
            QVERIFY(!shown(view));
        }
    }

    // The file opened while a page is held: its text (the editor) or its drawing (the diagram)
    // is not in place until the page goes on; a page loaded again while held does not finish.
    void theSignShowsWhileThePaneIsBehind_data()
    {
        QTest::addColumn<QString>("paneName");
        QTest::addColumn<QString>("step");
        for (const char *p : {"editor", "diagram"})
            for (const char *s : {"open", "reload"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(p), QLatin1String(s))))
                    << QString::fromLatin1(p) << QString::fromLatin1(s);
    }
    void theSignShowsWhileThePaneIsBehind()
    {
        QFETCH(QString, paneName);
        QFETCH(QString, step);
        const QString a = file(QStringLiteral("a-%1-%2.msd").arg(paneName, step), kA.toUtf8());
        const QString b = file(QStringLiteral("b-%1-%2.msd").arg(paneName, step), kB.toUtf8());
        m_delegate->openDocumentAtPath(a);
        QTRY_VERIFY(PageTest::editorShows(editor(), kA));
        QTRY_VERIFY(drawn(QStringLiteral("first")));
        QTRY_VERIFY(!shown(editor()) && !shown(diagram()));

        WebView *view = pane(paneName);
        WebView *other = view == editor() ? diagram() : editor();
        {
            HeldPage held(view);
            QVERIFY(held.holding());
            if (step == QLatin1String("open"))
                m_delegate->openDocumentAtPath(b);
            else
                view->reload();
            QTRY_VERIFY(shown(view));
            SKIP_IF_ENDED_WHILE_HELD(held);
            // the sign is over the pane's page, in its corner (when the pane is not folded away)
            if (view->isVisible()) {
                QVERIFY(sign(view)->isVisible());
                QVERIFY(view->rect().contains(sign(view)->geometry()));
            }
            QVERIFY(!shown(other));
        }
        QTRY_VERIFY(!shown(view));
        if (step == QLatin1String("open")) {
            QTRY_VERIFY(PageTest::editorShows(editor(), kB));
            QTRY_VERIFY(drawn(QStringLiteral("second")));
        } else {
            QTRY_VERIFY(PageTest::waitForWindowPages(m_delegate));
        }
        QVERIFY(!shown(editor()) && !shown(diagram()));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestBusySign)
#include "tst_busysign.moc"
