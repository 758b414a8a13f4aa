// The main window on a real X server, driven by real input (xdotool): input that comes in a burst
// (the application's thread busy while the user goes on) is taken in the order the user gave it.
// A file chosen in the list opens before the input that followed the click is handled, so the
// keys typed next are that file's.
#include "AppWindowSuite.h"
#include "documents/CurrentFileKeeper.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListView.h"
#include "sidebar/FileTreeView.h"

#include <QProcess>

class TestHeldInputDesktop : public AppWindowSuite
{
    Q_OBJECT

    CurrentFileKeeper *keeper() const { return m_delegate->currentFileKeeper(); }
    QString file(const QString &name, const QString &text) { return AppWindowSuite::file(name, text.toUtf8()); }

private slots:
    void initTestCase()
    {
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0, "xdotool is needed");
        QVERIFY(openWindow());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 30000));
    }
    void cleanupTestCase() { closeWindow(); }

    void keysTypedRightAfterARowClickGoToTheFileClicked()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: the file left\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: the file clicked\n");
        const QString a = file(QStringLiteral("burst-a.msd"), aText);
        const QString b = file(QStringLiteral("burst-b.msd"), bText);
        m_delegate->addFileToSidebar(a);
        m_delegate->addFileToSidebar(b);
        QVERIFY(m_delegate->openDocumentAtPath(a));
        QVERIFY(PageTest::editorShows(editor(), aText));

        auto *list = m_window->findChild<FileListView *>();
        QVERIFY(list);
        QTRY_VERIFY(list->model()->indexForPath(b).isValid());
        FileTreeView *tree = list->treeView();
        const QModelIndex row = list->model()->indexForPath(b);
        tree->scrollTo(row);
        QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(row).center()));
        const QPoint rowAt = tree->viewport()->mapToGlobal(tree->visualRect(row).center());
        QWidget *editorInput = editor()->focusProxy();
        QVERIFY(editorInput);
        const QPoint editorAt = editorInput->mapToGlobal(QPoint(editorInput->width() / 2, editorInput->height() / 2));

        // The application's thread is busy (it waits for xdotool) while the user clicks the row,
        // clicks into the editor and types: the whole burst comes in afterwards.
        const auto at = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"),
                                  at(rowAt) + QStringList{QStringLiteral("click"), QStringLiteral("1")} + at(editorAt)
                                      + QStringList{QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("type"),
                                                    QStringLiteral("KX1")})
                == 0);
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QTRY_VERIFY2(keeper()->latestEditorText(b).value_or(QString()).contains(QStringLiteral("KX1")),
                     qPrintable(keeper()->latestEditorText(b).value_or(QStringLiteral("(none)"))));
        QVERIFY(!keeper()->latestEditorText(a).value_or(QString()).contains(QStringLiteral("KX1")));
        QVERIFY(!keeper()->unsavedTextOf(a));
        QCOMPARE(QString::fromUtf8(TestFiles::readBytes(a)), aText);
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestHeldInputDesktop)
#include "tst_heldinputdesktop.moc"
