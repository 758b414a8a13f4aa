// Keys typed on the X server's keyboard while a step waits for the editor page go where they
// were typed once the wait ends, before anything the step opens (a dialog) can take them.
#include "TypingWindowSuite.h"
#include "HeldPage.h"
#include "XTypist.h"
#include "app/SingleInstance.h"
#include "app/URLHandler.h"
#include "SharedAnswer.h"
#include "app/AssistantServicesProvider.h"
#include "assistant/AssistantSaveSequence.h"
#include "documents/OpenPanelHelper.h"
#include "documents/OverwritePrompt.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "documents/UntitledTextPrompt.h"
#include "settings/AppLayoutManager.h"
#include "webbridge/EditorKeyLedger.h"

#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <functional>

namespace {

// Types `text` on the X server's keyboard once the event loop runs (inside the step's wait);
// `allTyped` is called when the application has received every key of it.
class TypedWhileWaiting : public QObject
{
public:
    TypedWhileWaiting(const QString &text, std::function<void()> allTyped)
        : m_allTyped(std::move(allTyped)), m_left(int(text.size()))
    {
        QTimer::singleShot(0, this, [this]() { qApp->installEventFilter(this); });
        m_typist.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }
    ~TypedWhileWaiting() override
    {
        stopWatching();
        m_typist.waitForFinished(10000);
    }
    void stopWatching() { qApp->removeEventFilter(this); }
    bool done() const { return m_typist.state() == QProcess::NotRunning; }
    QString errors() { return QString::fromUtf8(m_typist.readAllStandardError()); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->text().isEmpty()
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat() && m_left > 0 && --m_left == 0)
            m_allTyped();
        return false;
    }

private:
    std::function<void()> m_allTyped;
    int m_left;
    QProcess m_typist;
};

} // namespace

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
        openForTypingInActiveWindow(path, text);
        QPointer<QDialog> dialog;
        const auto unset = saveAsAsksWithADialog(dialog);

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" KBEFORE"));
        // Real keys of the X server, typed while the step waits; the page goes on once the
        // application has received them all (or the wait ends without them).
        TypedWhileWaiting typed(QStringLiteral(" TYPED"), [&held]() { held.release(); });
        keys()->setTimeoutMs(15000);
        m_delegate->saveCurrentFileAs();
        typed.stopWatching();
        held.release();
        QTRY_VERIFY(dialog);
        QTRY_VERIFY2(typed.done(), qPrintable(typed.errors()));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + QStringLiteral(" KBEFORE TYPED")));
        dialog->reject();
        QTRY_VERIFY(!dialog);
        QCOMPARE(editorText(), text + QStringLiteral(" KBEFORE TYPED"));
    }

    // Keys typed on while the PDF is made (seconds, under load) go on into the editor: the save
    // panel opens once the typing pauses, proposing the file's name, and takes none of them.
    void keysTypedWhileAPdfIsMadeStayInTheEditor()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  P->>D: export\n");
        const QString path = file(QStringLiteral("export typed.v2.msd"), text);
        openForTypingInActiveWindow(path, text);
        const auto panel = []() -> QFileDialog * {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                    return dialog;
            return nullptr;
        };
        const auto closePanel = qScopeGuard([&panel]() {
            if (QFileDialog *left = panel())
                left->reject();
        });
        m_delegate->exportCurrentFile(QStringLiteral("pdf"));
        // The X server's keyboard, a key at a time, until the PDF is made and a while after.
        QString typed;
        for (int after = 0; after < 10 && typed.size() < 600;) {
            if (!m_delegate->showExportLoadingToast())
                ++after;
            const QString key(QChar(char16_t(u'a' + typed.size() % 26)));
            QProcess typist;
            typist.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), key});
            QVERIFY(typist.waitForStarted());
            QTRY_VERIFY(typist.state() == QProcess::NotRunning);
            typed += key;
            QTest::qWait(120);
        }
        QFileDialog *shown = nullptr;
        QTRY_VERIFY((shown = panel()));
        auto *name = shown->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("export typed.v2.pdf"));
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(text + typed));
        shown->reject();
        QTRY_VERIFY(!panel());
    }

    // A file handed over by a second launch of the application while the Save As panel of the
    // untitled document is open opens once the panel has saved it, and the editor shows that
    // file's text: the release of the Return that closed the panel reaches the editor while its
    // window may not have the keyboard (here no window manager gives it back), and the text
    // handed after it does not wait for the window.
    void aFileHandedOverBySecondLaunchDuringSaveAsIsShown()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: handed over by a launch\n");
        const QString a = file(QStringLiteral("launched-a.msd"), aText);
        const QString u2 = m_dir.filePath(QStringLiteral("launched-u2.msd"));
        // The running instance, listening as the application does, takes the launch's files the
        // way the application's hand-over does.
        SingleInstance instance;
        QVERIFY(instance.listen());
        QSignalSpy handedOver(&instance, &SingleInstance::requestReceived);
        connect(&instance, &SingleInstance::requestReceived, this, [this](const SingleInstance::Request &request) {
            m_window->raise();
            m_window->activateWindow();
            // An open dialog stays in front of the window it belongs to.
            if (QWindow *dialog = QGuiApplication::modalWindow()) {
                dialog->raise();
                dialog->requestActivate();
            }
            for (const QString &file : request.files)
                m_delegate->urlHandler()->handleIncomingURL({QUrl::fromLocalFile(file)});
        });

        if (m_delegate->currentFilePath())
            keeper()->closeCurrentFile();
        const QString untitled = m_delegate->untitledText().value_or(QString());
        QVERIFY(shows(untitled));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        caretToEnd();
        pressKeys(QStringLiteral(" UNTITLED-U2"));
        const QString typed = untitled + QStringLiteral(" UNTITLED-U2");
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(typed));

        // Ctrl+S on the keyboard opens the application's own save panel.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QPointer<QFileDialog> panel;
        QTRY_VERIFY((panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())));
        QTRY_VERIFY(panel->isActiveWindow());

        QProcess launch;
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(QDir(qEnvironmentVariable("ORVINTA_RESOURCE_DIR")).filePath(QStringLiteral("orvinta")), {a});
        QVERIFY(launch.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(launch.state() == QProcess::NotRunning, ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        QVERIFY2(launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0, launch.readAll().constData());
        QCOMPARE(handedOver.size(), 1);
        // The file waits for the panel.
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        QVERIFY(panel);

        // The name typed into the panel, and Return, as a user types them: the release of Return
        // comes while the application goes on.
        XTypist name({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), u2});
        QTRY_VERIFY2(name.succeeded(), qPrintable(name.errors()));
        QTRY_COMPARE(name.received(), int(u2.size()));
        XTypist enter({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!panel);
        QTRY_VERIFY2(enter.succeeded(), qPrintable(enter.errors()));
        QTRY_COMPARE(QString::fromUtf8(TestFiles::readBytes(u2)), typed);
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        // The editor shows the file the window names, not the text saved as u2.
        QVERIFY2(shows(aText), qPrintable(editorText()));
        QTRY_VERIFY(!keys()->holdsInput());
        QVERIFY(!m_delegate->modifiedFiles().contains(a));
        QVERIFY(!keeper()->unsavedTextOf(a));
        QCOMPARE(QString::fromUtf8(TestFiles::readBytes(a)), aText);
    }

    // Keys typed while a switch to another file waits for the page to hand over the keys typed
    // before it (the user clicked the other file's row, then typed) go into the file switched
    // to; the keys typed before stay with the file left.
    void keysTypedWhileASwitchWaitsGoIntoTheFileSwitchedTo()
    {
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left\n");
        const QString bText = QStringLiteral("sequenceDiagram\n  B->>A: switched to\n");
        const QString a = file(QStringLiteral("switch-typed-a.msd"), aText);
        const QString b = file(QStringLiteral("switch-typed-b.msd"), bText);
        openForTypingInActiveWindow(a, aText);

        HeldPage held(editor());
        QVERIFY(held.holding());
        pressKeys(QStringLiteral(" KBEFORE"));
        TypedWhileWaiting typed(QStringLiteral(" TYPED"), [&held]() { held.release(); });
        keys()->setTimeoutMs(15000);
        QVERIFY(m_delegate->openDocumentAtPath(b));
        typed.stopWatching();
        held.release();
        QTRY_VERIFY2(typed.done(), qPrintable(typed.errors()));
        QTRY_VERIFY(keeper()->latestEditorText(b).value_or(QString()).contains(QStringLiteral(" TYPED")));
        QTRY_VERIFY(editorText().contains(QStringLiteral(" TYPED")));
        QCOMPARE(keeper()->latestEditorText(a), std::optional<QString>(aText + QStringLiteral(" KBEFORE")));
        QCOMPARE(recoveryText(a), aText + QStringLiteral(" KBEFORE"));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
    }

    // Ctrl+V and the keys typed right after it, all reaching a page that was busy: the paste
    // goes in, then the keys, also when no paste was made before in the page.
    void aPasteAndTheKeysRightAfterItBothGoIn()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  P->>Q: paste\n");
        const QString path = file(QStringLiteral("paste-typed.msd"), text);
        QGuiApplication::clipboard()->setText(QStringLiteral(" PASTED"));
        openForTypingInActiveWindow(path, text);
        PageTest::evaluate(editor(), QStringLiteral("window.codeEditor.editor.setPosition({ lineNumber: 2, column: 15 })"));

        const qint64 before = keys()->keysHanded();
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v"),
                                                                   QStringLiteral("type"), QStringLiteral("Z")}),
                     0);
            // Control, V and Z are with the engine before the page goes on.
            QTRY_VERIFY(keys()->keysHanded() >= before + 3);
        }
        const QString expected = QStringLiteral("sequenceDiagram\n  P->>Q: paste PASTEDZ\n");
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(expected));
        QCOMPARE(editorText(), expected);
    }

    // The assistant's window is the active one when its save asks whether to write over a change
    // another program made: the question shows over the main window and holds every window, the
    // editor's included; Overwrite writes the text the save read, which is all the editor holds.
    void aSaveQuestionAskedFromAnotherWindowHoldsTheEditor()
    {
        const QString text = QStringLiteral("sequenceDiagram\n  Q->>A: asked\n");
        const QString path = file(QStringLiteral("asked-elsewhere.msd"), text);
        openForTypingInActiveWindow(path, text);
        pressKeys(QStringLiteral(" X1"));
        const QString mine = text + QStringLiteral(" X1");
        QTRY_COMPARE(keeper()->latestEditorText(path), std::optional<QString>(mine));
        TestFiles::writeBytes(path, (text + QStringLiteral("  O->>A: another program\n")).toUtf8());
        OverwritePrompt::setPresenter({});

        // The assistant's window, away from the editor's lower left.
        QWidget assistant;
        assistant.resize(220, 120);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        assistant.move(screen.right() - 240, screen.top() + 20);
        assistant.show();
        assistant.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&assistant));
        SharedAnswer<bool> saved;
        saveAssistantChange(AssistantServicesProvider::of(m_delegate), path,
                            [receive = saved.receiver()](bool ok, const QString &) { receive(ok); });
        QPointer<QMessageBox> box;
        QTRY_VERIFY((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) && box->isVisible());
        QAbstractButton *overwrite = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QLatin1String("Overwrite"))
                overwrite = button;
        QVERIFY(overwrite);
        QTRY_VERIFY(overwrite->isVisible());

        // Every window waits for the answer, the main window with the editor included, also
        // when another window was the active one as the question came.
        QWindow *modal = QGuiApplication::modalWindow();
        QVERIFY(modal && modal == box->windowHandle());
        QCOMPARE(modal->modality(), Qt::ApplicationModal);
        QCOMPARE(box->parentWidget() ? box->parentWidget()->window() : nullptr, static_cast<QWidget *>(m_window));
        // A click into the editor and keys typed on the keyboard meanwhile change nothing there,
        // now or once the question is answered.
        const QPoint inEditor = editor()->mapToGlobal(QPoint(40, editor()->height() - 40));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(inEditor.x()), QString::number(inEditor.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        // The question keeps the keyboard, as a window manager gives it back to the modal window
        // after a click on a window it blocks (there is none here): the keys reach the application.
        box->activateWindow();
        QTRY_VERIFY(box->isActiveWindow());
        XTypist typing({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("jq79")});
        QTRY_VERIFY2(typing.succeeded(), qPrintable(typing.errors()));
        QTRY_VERIFY2_WITH_TIMEOUT(typing.received() == 4, qPrintable(typing.receivedText()), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY(box && box->isVisible());
        QCOMPARE(editorText(), mine);
        QCOMPARE(keeper()->latestEditorText(path), std::optional<QString>(mine));
        overwrite->click();
        QTRY_VERIFY(saved.has_value());
        QVERIFY(*saved);
        QCOMPARE(QString::fromUtf8(TestFiles::readBytes(path)), mine);
        QTRY_VERIFY(!keys()->holdsInput());
        QCOMPARE(keeper()->latestEditorText(path), std::optional<QString>(mine));
        QCOMPARE(editorText(), mine);
        QVERIFY(!m_delegate->modifiedFiles().contains(path));
    }

    // Text typed into the untitled document, then Ctrl+O on the keyboard: before the file opens,
    // a question asks what becomes of the text, over the main window and holding every window
    // (keys typed meanwhile change nothing). Cancel keeps the text shown and opens nothing;
    // Save… saves it where the user says, then the file opens; Don't Save opens the file and
    // lets the text go.
    void aFileOpenedOverTheUntitledTextAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << UntitledTextPrompt::cancelText;
        QTest::newRow("Save…") << UntitledTextPrompt::saveText;
        QTest::newRow("Don't Save") << UntitledTextPrompt::dontSaveText;
    }
    void aFileOpenedOverTheUntitledTextAsksFirst()
    {
        QFETCH(QString, answer);
        const QString aText = QStringLiteral("sequenceDiagram\n  O->>U: opened over the untitled text\n");
        const QString a = file(QStringLiteral("opened-over-untitled.msd"), aText);
        const QString saved = m_dir.filePath(QStringLiteral("untitled-saved-") + QString::number(qHash(answer)) + QStringLiteral(".msd"));
        UntitledTextPrompt::setPresenter({});
        OpenPanelHelper::setPresenter([a](const OpenPanelHelper::OpenPanelConfig &, QWidget *, OpenPanelHelper::Completion done) {
            done(a);
        });
        SavePanelHelper::setPresenter([saved](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            done(saved);
        });
        const auto reset = qScopeGuard([] {
            OpenPanelHelper::setPresenter({});
            SavePanelHelper::setPresenter({});
        });

        if (m_delegate->currentFilePath())
            keeper()->closeCurrentFile();
        const QString before = m_delegate->untitledText().value_or(QString());
        QVERIFY(shows(before));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        caretToEnd();
        pressKeys(QStringLiteral(" UNTITLED-ASKED"));
        const QString typed = before + QStringLiteral(" UNTITLED-ASKED");
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(typed));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+o")}));
        QPointer<QMessageBox> box;
        QTRY_VERIFY((box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) && box->isVisible());
        QVERIFY2(box->text().contains(QStringLiteral("“opened-over-untitled.msd”")), qPrintable(box->text()));
        QCOMPARE(QGuiApplication::modalWindow(), box->windowHandle());
        QCOMPARE(box->windowHandle()->modality(), Qt::ApplicationModal);
        QCOMPARE(box->parentWidget() ? box->parentWidget()->window() : nullptr, static_cast<QWidget *>(m_window));
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        // Keys typed while it asks reach no document.
        box->activateWindow();
        QTRY_VERIFY(box->isActiveWindow());
        XTypist typing({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("jq79")});
        QTRY_VERIFY2(typing.succeeded(), qPrintable(typing.errors()));
        QTRY_VERIFY2_WITH_TIMEOUT(typing.received() == 4, qPrintable(typing.receivedText()), ORVINTA_PATIENT_TIMEOUT_MS);
        QVERIFY(box);
        QCOMPARE(m_delegate->untitledText(), std::optional<QString>(typed));

        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                chosen = button;
        QVERIFY(chosen);
        chosen->click();
        QTRY_VERIFY(!box);
        if (answer == UntitledTextPrompt::cancelText) {
            QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
            QVERIFY(shows(typed));
            QTRY_COMPARE(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(typed));
            return;
        }
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        QVERIFY2(shows(aText), qPrintable(editorText()));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
        QCOMPARE(m_delegate->untitledText(), std::nullopt);
        if (answer == UntitledTextPrompt::saveText) {
            QCOMPARE(QString::fromUtf8(TestFiles::readBytes(saved)), typed);
            QVERIFY(m_delegate->recentFiles().contains(saved));
        } else {
            QVERIFY(!QFileInfo::exists(saved));
        }
        // Closing the file shows the untitled document as it is now: emptied, or the text the
        // Cancel kept.
        keeper()->closeCurrentFile();
        QVERIFY(shows(QString()));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestHeldInputDesktop)
#include "tst_heldinputdesktop.moc"
