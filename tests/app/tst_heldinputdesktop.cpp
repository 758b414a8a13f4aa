// Keys typed on the X server's keyboard while a step waits for the editor page go where they
// were typed once the wait ends, before anything the step opens (a dialog) can take them.
#include "TypingWindowSuite.h"
#include "HeldPage.h"
#include "documents/SavePanelHelper.h"
#include "settings/AppLayoutManager.h"
#include "webbridge/EditorKeyLedger.h"

#include <QDialog>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <functional>

class TestHeldInputDesktop : public TypingWindowSuite
{
    Q_OBJECT

    EditorKeyLedger *keys() const { return m_delegate->editorKeyLedger(); }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0, "xdotool is needed");
        QVERIFY(openWindow());
        AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
        QTRY_VERIFY(!m_window->isAnimating());
        m_window->setLeftSidebarMode(LeftSidebarMode::codeEditor);
        QTRY_VERIFY(!m_window->isAnimating());
        QTRY_VERIFY(editor()->isVisible() && editor()->width() > 200 && editor()->height() > 200);
    }
    void cleanupTestCase() { closeWindow(); }

    // Keys typed while Save As waits for the page to hand over the keys before it go into the
    // editor, where they were typed, before the dialog shows: none is lost to the dialog.
    void keysTypedWhileSaveAsWaitsGoIntoTheEditor()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  S->>A: save as\n");
        const QString path = file(QStringLiteral("save-as-typed.msd"), text);
        openForTyping(path, text);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        caretToEnd();
        QPointer<QDialog> dialog;
        SavePanelHelper::setPresenter([&dialog](const SavePanelHelper::SavePanelConfig &, QWidget *parent,
                                                SavePanelHelper::Completion done) {
            auto *shown = new QDialog(parent);
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->setWindowModality(Qt::WindowModal);
            QObject::connect(shown, &QDialog::finished, shown, [done]() { done(std::nullopt); });
            shown->open();
            dialog = shown;
        });
        const auto unset = qScopeGuard([] { SavePanelHelper::setPresenter({}); });

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" KBEFORE"));
        // Real keys of the X server, typed while the step waits; the page goes on once the
        // application has received them all (or the wait ends without them).
        class TypedKeys : public QObject
        {
        public:
            std::function<void()> allTyped;
            int left = 6;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->text().isEmpty()
                    && !static_cast<QKeyEvent *>(event)->isAutoRepeat() && left > 0 && --left == 0)
                    allTyped();
                return false;
            }
        } typed;
        typed.allTyped = [&held]() { held.release(); };
        QTimer::singleShot(0, &typed, [&typed]() { qApp->installEventFilter(&typed); });
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                                  QStringLiteral(" TYPED")});
        keys()->setTimeoutMs(15000);
        m_delegate->saveCurrentFileAs();
        qApp->removeEventFilter(&typed);
        held.release();
        QTRY_VERIFY(dialog);
        QTRY_VERIFY2(typist.state() == QProcess::NotRunning, qPrintable(QString::fromUtf8(typist.readAllStandardError())));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + QStringLiteral(" KBEFORE TYPED")));
        dialog->reject();
        QTRY_VERIFY(!dialog);
        QCOMPARE(editorText(), text + QStringLiteral(" KBEFORE TYPED"));
    }

};

ORVINTA_WEBENGINE_TEST_MAIN(TestHeldInputDesktop)
#include "tst_heldinputdesktop.moc"
