// Every road by which a page's request acts on a file, with the editor page held (SIGSTOP) while
// the user types and the request goes ahead: both pages' file requests (the assistant's and the
// editor page's own) and the assistant's request for the editor's code. What a request was
// checked for is what it acts on: one file's text never goes into another, and no page gets the
// text of a file it may not reach.
#include "TypingWindowSuite.h"
#include "HeldPage.h"
#include "StdoutCapture.h"
#include "app/AssistantServicesProvider.h"
#include "app/FileMenuActionsManager.h"
#include "app/FileRequestServices.h"
#include "app/QuitGuard.h"
#include "assistant/RemoteWebView.h"
#include "documents/FileModificationTracker.h"
#include "documents/OverwritePrompt.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "documents/UntitledTextPrompt.h"
#include "ReadOnlyFolder.h"
#include "platform/AtomicFile.h"
#include "settings/AppLayoutManager.h"
#include "webbridge/EditorKeyLedger.h"
#include "webbridge/FileUtilityInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

using PageTest::value;
using TestFiles::readBytes;

namespace {

const QString kA = QStringLiteral("sequenceDiagram\n    Alice->>Bob: A\n");
const QString kB = QStringLiteral("sequenceDiagram\n    Alice->>Bob: B\n");
// A private text whose ending is a diagram document's: only the file the user chose keeps it out.
const QString kDiary = QStringLiteral("dear diary, a secret\n");

// Points the link at `link` to `to` in one step, as another program does (rename over it).
bool repoint(const QString &link, const QString &to)
{
    const QString next = link + QStringLiteral(".next");
    QFile::remove(next);
    return QFile::link(to, next) && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()) == 0;
}

// Writes `text` to `path` as another program's atomic save does: a new file renamed over it.
bool replaceAtomically(const QString &path, const QString &text)
{
    const QString next = path + QStringLiteral(".new");
    QFile file(next);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size() && file.flush()
           && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}

// A page that sends file requests: it keeps every answer, by request id.
const QString kRequester = QStringLiteral(
    "<html><body><script>window.answers = {};"
    " window.fileUtilityAPI = { onResponse: function (id, r) { window.answers[id] = r; } };"
    " window.handleSequenceCodeResponse = function (r) { window.answers[r.requestId] = r; };"
    "</script></body></html>");

} // namespace

class TestPageRoads : public TypingWindowSuite
{
    Q_OBJECT

    WebView *m_requester = nullptr;
    QPointer<WebView> m_index, m_editorView;
    std::unique_ptr<RemoteWebView::Coordinator> m_assistant;
    FileRequestServices *m_editorRequests = nullptr;
    std::unique_ptr<FileUtilityInterface> m_editorPageFiles;
    int m_ids = 0;

    EditorKeyLedger *keys() const { return m_delegate->editorKeyLedger(); }
    QString disk(const QString &path) { return QString::fromUtf8(readBytes(path)); }

    // Sends `action` with `fields` on the road `road` ("assistant" or "editor page"); returns the
    // request id its answer comes under.
    QString send(const QString &road, const QString &action, QJsonObject fields = {})
    {
        const QString id = QStringLiteral("r%1").arg(++m_ids);
        fields.insert(QStringLiteral("action"), action);
        fields.insert(QStringLiteral("requestId"), id);
        if (road == QLatin1String("assistant"))
            m_assistant->handleScriptMessage(m_requester, QStringLiteral("fileUtilityAPI"), fields);
        else
            m_editorPageFiles->handleMessage(m_requester, fields);
        return id;
    }
    QString askForCode()
    {
        const QString id = QStringLiteral("r%1").arg(++m_ids);
        m_assistant->handleScriptMessage(m_requester, QStringLiteral("getSequenceCodeHandler"),
                                         QJsonObject{{QStringLiteral("requestId"), id}});
        return id;
    }
    // The assistant sends its code for the editor (`aiCodeHandler`).
    void sendCode(const QString &code)
    {
        m_assistant->handleScriptMessage(m_requester, QStringLiteral("aiCodeHandler"),
                                         QJsonObject{{QStringLiteral("code"), code}});
    }
    // The untitled document is shown (the current file closed) and the user types `keys` into
    // it; answers its text then.
    QString typeIntoTheUntitledDocument(const QString &keys)
    {
        keeper()->closeCurrentFile();
        [&] {
            QTRY_VERIFY(!m_delegate->currentFilePath());
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window));
            caretToEnd();
            pressKeys(keys);
            QTRY_VERIFY(m_delegate->untitledText().value_or(QString()).endsWith(keys));
        }();
        return m_delegate->untitledText().value_or(QString());
    }
    // The assistant proposes `content` for `path` (`setFileContent`), and its review shows.
    void proposeAndShow(const QString &path, const QString &content)
    {
        QVERIFY(succeeded(send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                               {{QStringLiteral("filePathOrName"), path}, {QStringLiteral("content"), content}})));
        QTRY_VERIFY(shows(content));
        QTRY_VERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
    }
    QVariantMap answer(const QString &id)
    {
        const QString read = QStringLiteral("JSON.stringify(window.answers[%1] || null)").arg(jsonLiteral(id));
        QDeadlineTimer deadline(60000);
        while (value(m_requester, read).toString() == QLatin1String("null") && !deadline.hasExpired())
            QTest::qWait(20);
        return QJsonDocument::fromJson(value(m_requester, read).toString().toUtf8()).toVariant().toMap();
    }
    bool succeeded(const QString &id) { return answer(id).value(QStringLiteral("success")).toBool(); }
    QString answerText(const QString &id) { return QString::fromUtf8(QJsonDocument::fromVariant(answer(id)).toJson()); }
    // A private file outside every list, whose name passes the page's rule.
    QString diary(const QString &tag)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("private"));
        return file(QStringLiteral("private/diary-") + tag + QStringLiteral(".txt"), kDiary);
    }
    // A link the user made to a file of theirs, which the user then opened (the bookmark
    // remembers where it led).
    QString usersOwnLink(const QString &name, const QString &text)
    {
        const QString real = file(QStringLiteral("real-") + name, text);
        const QString link = m_dir.filePath(name);
        QFile::remove(link);
        if (!QFile::link(real, link) || !m_delegate->openDocumentAtPath(link))
            return {};
        return link;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(openWindow());
        m_requester = new WebView;
        m_requester->setMessageHandlerNames({});
        m_requester->setHtml(kRequester);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_requester, QStringLiteral("typeof window.answers === 'object'")).toBool(), 30000);
        AssistantServices services;
        services.host = AssistantServicesProvider::of(m_delegate);
        services.documentsFolder = m_dir.path();
        m_index = m_delegate->indexWebView();
        m_editorView = editor();
        m_assistant = std::make_unique<RemoteWebView::Coordinator>(WebViewBinding::to(&m_index), services);
        m_editorRequests = new FileRequestServices(m_delegate, m_delegate);
        m_editorPageFiles = std::make_unique<FileUtilityInterface>(m_editorRequests, WebViewBinding::to(&m_editorView));
    }
    void cleanupTestCase()
    {
        m_editorPageFiles.reset();
        m_assistant.reset();
        delete m_requester;
        closeWindow();
    }
    void init()
    {
        m_delegate->fileModificationTracker()->setFileModificationHistory({});
        keys()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
    }

    // a.msd shown, the editor page held, the user types; the page then opens b.msd and saves.
    // Whatever either answers, b.msd never gets a.msd's text, and a.msd keeps what was typed.
    void aSaveAfterASwitchSavesNoOtherFilesText_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aSaveAfterASwitchSavesNoOtherFilesText()
    {
        QFETCH(QString, road);
        const QString a = file(QStringLiteral("save-a-") + road + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("save-b-") + road + QStringLiteral(".msd"), kB);
        m_delegate->setRecentFiles({a, b});
        openForTyping(a, kA);
        QString selected, saved;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral("K1"));
            selected = send(road, QStringLiteral("selectFileAndShowCodeEditor"), {{QStringLiteral("filePathOrName"), b}});
            saved = send(road, QStringLiteral("saveFileChanges"));
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY(succeeded(selected));
        answer(saved);
        QTRY_VERIFY(shows(kB));
        QCOMPARE(disk(b), kB);
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(kA + QStringLiteral("K1")));
        QCOMPARE(disk(a), kA);
    }

    // An answer the editor page sends about a document acts on the document it was sent in, or on
    // nothing: b.msd has unsaved text, a.msd's proposal is under review, the user clicks the
    // review's button while the page lags behind and opens b.msd before the page has caught up.
    // The click ends a.msd's review; b.msd keeps its text and its mark.
    void aReviewEndedBeforeASwitchEndsThatReviewOnly_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("editor page's Reject") << QStringLiteral("#reject-all") << false;
        QTest::newRow("editor page's Accept") << QStringLiteral("#accept-all") << true;
    }
    void aReviewEndedBeforeASwitchEndsThatReviewOnly()
    {
        QFETCH(QString, button);
        QFETCH(bool, accepted);
        // The editor is on the screen: the row clicks into it. The other rows find the window
        // as they left it.
        const AppLayout layout = AppLayoutManager::shared().selectedLayout();
        const LeftSidebarMode mode = m_window->leftSidebarMode();
        const auto restoreWindow = qScopeGuard([this, layout, mode] {
            AppLayoutManager::shared().setSelectedLayout(layout);
            QTRY_VERIFY(!m_window->isAnimating());
            m_window->setLeftSidebarMode(mode);
            QTRY_VERIFY(!m_window->isAnimating());
        });
        AppLayoutManager::shared().setSelectedLayout(AppLayout::leftAndMain);
        QTRY_VERIFY(!m_window->isAnimating());
        m_window->setLeftSidebarMode(LeftSidebarMode::codeEditor);
        QTRY_VERIFY(!m_window->isAnimating());
        QTRY_VERIFY(editor()->isVisible() && editor()->width() > 200 && editor()->height() > 200);
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("ended-review-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("ended-review-b") + tag + QStringLiteral(".msd"), kB);
        m_delegate->setRecentFiles({a, b});
        const QString mine = kB + QStringLiteral(" MYWORK");
        openForTyping(b, kB);
        pressKeys(QStringLiteral(" MYWORK"));
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(mine));
        openForTyping(a, kA);
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: proposed\n");
        proposeAndShow(a, proposed);
        const std::optional<QPoint> at = PageTest::centreOf(editor(), button);
        QVERIFY(at);
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            QTest::mouseClick(editor()->focusProxy(), Qt::LeftButton, {}, *at);
            keys()->setTimeoutMs(300);
            QVERIFY(m_delegate->openDocumentAtPath(b));
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY(shows(mine));
        QTRY_VERIFY(!m_delegate->pendingProposalPaths().contains(a));
        QTRY_COMPARE(disk(a), accepted ? proposed : kA);
        QCOMPARE(disk(b), kB);
        QVERIFY(m_delegate->modifiedFiles().contains(b));
        QCOMPARE(keeper()->latestEditorText(b), std::optional<QString>(mine));
        // The next key goes on from the user's own text.
        caretToEnd();
        pressKeys(QStringLiteral("Z"));
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(mine + QStringLiteral("Z")));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
    }

    // The user opened a file no page may reach; the page opens a.msd and asks for the editor's
    // code while the editor page still shows the other file: it never gets that file's text.
    void codeAskedDuringASwitchIsOnlyTheFileSwitchedTo()
    {
        const QString other = file(QStringLiteral("other.sh"), QStringLiteral("echo secret\n"));
        const QString a = file(QStringLiteral("code-a.msd"), kA);
        m_delegate->setVirtualFolders({VirtualFolder{QUuid::createUuid(), QString(), {FileTreeItem::file(a)}, true}});
        openForTyping(other, QStringLiteral("echo secret\n"));
        QVERIFY(!succeeded(send(QStringLiteral("assistant"), QStringLiteral("getCurrentFile"))));
        QString selected, code;
        {
            HeldPage held(editor());
            pressKeys(QStringLiteral("X"));
            selected = send(QStringLiteral("assistant"), QStringLiteral("selectFileAndShowCodeEditor"),
                            {{QStringLiteral("filePathOrName"), a}});
            code = askForCode();
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY2(succeeded(selected), qPrintable(answer(selected).value(QStringLiteral("error")).toString()));
        const QVariantMap got = answer(code);
        QVERIFY2(!got.value(QStringLiteral("code")).toString().contains(QStringLiteral("secret")),
                 qPrintable(got.value(QStringLiteral("code")).toString()));
        if (got.contains(QStringLiteral("code")))
            QCOMPARE(got.value(QStringLiteral("code")).toString(), kA);
        m_delegate->setVirtualFolders({});
    }

    // A proposal awaits review from the moment it is taken: a save or an Accept All sent right
    // behind it, on either page's road, is refused and writes nothing.
    void aProposalAwaitsReviewFromTheMomentItIsTaken_data()
    {
        QTest::addColumn<QString>("proposedOn");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("action");
        const QString assistant = QStringLiteral("assistant");
        const QString page = QStringLiteral("editor page");
        const QString save = QStringLiteral("saveFileChanges");
        const QString applyAll = QStringLiteral("applyAllChanges");
        QTest::newRow("assistant save") << assistant << assistant << save;
        QTest::newRow("assistant apply all") << assistant << assistant << applyAll;
        QTest::newRow("editor page save") << assistant << page << save;
        QTest::newRow("editor page apply all") << assistant << page << applyAll;
        QTest::newRow("editor page's proposal, its save") << page << page << save;
        QTest::newRow("editor page's proposal, assistant apply all") << page << assistant << applyAll;
    }
    void aProposalAwaitsReviewFromTheMomentItIsTaken()
    {
        QFETCH(QString, proposedOn);
        QFETCH(QString, road);
        QFETCH(QString, action);
        const QString a = file(QStringLiteral("taken-") + QString::number(m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        openForTyping(a, kA);
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: proposed\n");
        const QString proposal = send(proposedOn, QStringLiteral("setFileContent"),
                                      {{QStringLiteral("filePathOrName"), a}, {QStringLiteral("content"), proposed}});
        const QString save = send(road, action);
        QVERIFY(succeeded(proposal));
        const QVariantMap refused = answer(save);
        QCOMPARE(refused.value(QStringLiteral("success")).toBool(), false);
        QVERIFY2(refused.value(QStringLiteral("error")).toString().contains(QStringLiteral("awaits the user's review")),
                 qPrintable(refused.value(QStringLiteral("error")).toString()));
        QTRY_VERIFY(m_delegate->lookupFileModification(a));
        QVERIFY(!m_delegate->lookupFileModification(a)->applied);
        QCOMPARE(disk(a), kA);
        // Later, with the proposal still in review, the editor page's own save is refused too.
        QVERIFY(!succeeded(send(QStringLiteral("editor page"), QStringLiteral("saveFileChanges"))));
        QCOMPARE(disk(a), kA);
        QVERIFY(m_delegate->rejectProposal(a));
        QTRY_VERIFY(shows(kA));
    }

    // A page's save finds nothing under review and asks about a change another program made on
    // disk; meanwhile a proposal comes and its review shows. Overwrite writes the text the save
    // read, and the proposal stays under review with its file marked: the save's end settles
    // only what its start checked.
    void aSaveEndsWithoutSettlingAProposalMadeMeanwhile_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aSaveEndsWithoutSettlingAProposalMadeMeanwhile()
    {
        QFETCH(QString, road);
        const QString a = file(QStringLiteral("asked-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        const QString mine = kA + QStringLiteral("ZZUSER");
        openForTyping(a, kA);
        pressKeys(QStringLiteral("ZZUSER"));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(mine));
        TestFiles::writeBytes(a, (kA + QStringLiteral("    Carol->>Bob: from another program\n")).toUtf8());
        OverwritePrompt::Completion overwrite;
        OverwritePrompt::setPresenter([&overwrite](const QString &, const QString &, QWidget *, OverwritePrompt::Completion done) {
            overwrite = std::move(done);
        });
        const auto restore = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        const QString save = send(road, QStringLiteral("saveFileChanges"));
        QTRY_VERIFY(bool(overwrite));
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: PROPOSAL-Y\n");
        QVERIFY(succeeded(send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                               {{QStringLiteral("filePathOrName"), a}, {QStringLiteral("content"), proposed}})));
        QTRY_VERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        std::exchange(overwrite, {})(true);
        QVERIFY(succeeded(save));
        QCOMPARE(disk(a), mine);
        QVERIFY(m_delegate->pendingProposalPaths().contains(a));
        QVERIFY(!m_delegate->lookupFileModification(a)->applied);
        QVERIFY(m_delegate->modifiedFiles().contains(a));
        QVERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        // Still a proposal: no page saves it, and Reject gives back the text the user saved.
        QVERIFY(!succeeded(send(road, QStringLiteral("saveFileChanges"))));
        QCOMPARE(disk(a), mine);
        QVERIFY(m_delegate->rejectProposal(a));
        QTRY_VERIFY(shows(mine));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(a));
    }

    // A save asks about a change another program made, and the user types on meanwhile (keys
    // that reached the editor before the question held it): Overwrite writes the text the save
    // read, and what was typed since stays unsaved, marked, in its recovery copy.
    void keysTypedWhileASaveAsksStayUnsaved_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
        QTest::newRow("Save") << QStringLiteral("Save");
    }
    void keysTypedWhileASaveAsksStayUnsaved()
    {
        QFETCH(QString, road);
        const QString a = file(QStringLiteral("typed-on-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        const QString mine = kA + QStringLiteral(" X1");
        openForTyping(a, kA);
        pressKeys(QStringLiteral(" X1"));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(mine));
        TestFiles::writeBytes(a, (kA + QStringLiteral("    Carol->>Bob: from another program\n")).toUtf8());
        OverwritePrompt::Completion overwrite;
        OverwritePrompt::setPresenter([&overwrite](const QString &, const QString &, QWidget *, OverwritePrompt::Completion done) {
            overwrite = std::move(done);
        });
        const auto restore = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        QString save;
        if (road == QLatin1String("Save"))
            m_delegate->saveCurrentFile();
        else
            save = send(road, QStringLiteral("saveFileChanges"));
        QTRY_VERIFY(bool(overwrite));
        pressKeys(QStringLiteral(" KEYS2"));
        const QString typed = mine + QStringLiteral(" KEYS2");
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(typed));
        std::exchange(overwrite, {})(true);
        if (!save.isEmpty())
            QVERIFY(succeeded(save));
        QTRY_COMPARE(disk(a), mine);
        // The keys typed since are the file's unsaved text: kept in its copy, the file marked.
        QTRY_COMPARE(recoveryText(a), typed);
        QVERIFY(m_delegate->modifiedFiles().contains(a));
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QCOMPARE(editorText(), typed);
        // A save now writes them, and the file is saved.
        m_delegate->saveCurrentFile();
        QTRY_COMPARE(disk(a), typed);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(a));
    }

    // b.msd shown, the editor page lagging; the assistant proposes a change of a.msd, which opens,
    // and Save (Ctrl+S) and Save As come before the page has shown the proposal: neither writes
    // the proposal nobody accepted. It is reviewed, and Reject gives the user's text back.
    void aSaveWhileAProposalIsOnItsWayWritesNoProposal_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("Save") << false;
        QTest::newRow("Save As") << true;
    }
    void aSaveWhileAProposalIsOnItsWayWritesNoProposal()
    {
        QFETCH(bool, saveAs);
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("on-its-way-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("on-its-way-b") + tag + QStringLiteral(".msd"), kB);
        const QString copy = m_dir.filePath(QStringLiteral("on-its-way-copy") + tag + QStringLiteral(".msd"));
        m_delegate->setRecentFiles({a, b});
        openForTyping(b, kB);
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: PROPOSED BY ASSISTANT\n");
        SavePanelHelper::setPresenter([copy](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                             SavePanelHelper::Completion done) { done(copy); });
        const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        QString proposal;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            proposal = send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                            {{QStringLiteral("filePathOrName"), a}, {QStringLiteral("content"), proposed}});
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
            keys()->setTimeoutMs(300);
            if (saveAs)
                m_delegate->saveCurrentFileAs();
            else
                m_delegate->saveCurrentFile();
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY(succeeded(proposal));
        QTRY_VERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        QCOMPARE(disk(a), kA);
        QVERIFY(!QFileInfo::exists(copy) || disk(copy) != proposed);
        QVERIFY(m_delegate->pendingProposalPaths().contains(a));
        QVERIFY(m_delegate->rejectProposal(a));
        QTRY_VERIFY(shows(kA));
        QCOMPARE(disk(a), kA);
    }

    // Keys typed into a.msd with the editor page lagging, then a quit: while it waits for them,
    // the assistant proposes a change of b.msd. b.msd opens only once the quit's step has ended,
    // as a file handed over does, and the question of keys not handed over names a.msd.
    void aProposalsFileWaitsForAStepUnderWay()
    {
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("quit-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("quit-b") + tag + QStringLiteral(".msd"), kB);
        m_delegate->setRecentFiles({a, b});
        openForTyping(a, kA);
        const QString proposed = kB + QStringLiteral("    Bob->>Alice: during the quit\n");
        auto proposal = std::make_shared<QString>();
        QMap<QString, QString> unkept;
        std::optional<QString> currentAfterStep;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral(" KQ"));
            keys()->setTimeoutMs(1500);
            QTimer::singleShot(0, this, [this, proposal, b, proposed]() {
                *proposal = send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                                 {{QStringLiteral("filePathOrName"), b}, {QStringLiteral("content"), proposed}});
            });
            unkept = m_delegate->writeRecoveryCopyOnQuit();
            currentAfterStep = m_delegate->currentFilePath();
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY(!proposal->isEmpty());
        QCOMPARE(currentAfterStep, std::optional<QString>(a));
        QCOMPARE(unkept.keys(), QStringList{a});
        QVERIFY(succeeded(*proposal));
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QTRY_VERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(kA + QStringLiteral(" KQ")));
        QVERIFY(m_delegate->rejectProposal(b));
        QTRY_VERIFY(shows(kB));
        QCOMPARE(disk(b), kB);
    }

    // The text of a.msd exported as a diagram document onto a.msd itself is a save of a.msd; when
    // b.msd was opened (and typed into) while the dialog was open, nothing is written: b.msd
    // keeps its unsaved text, a.msd its own.
    void anExportOntoItsOwnFileSavesNoOtherDocument()
    {
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("export-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("export-b") + tag + QStringLiteral(".msd"), kB);
        m_delegate->setRecentFiles({a, b});
        openForTyping(a, kA);
        pressKeys(QStringLiteral(" KA"));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(kA + QStringLiteral(" KA")));
        SavePanelHelper::Completion chosen;
        SavePanelHelper::setPresenter([&chosen](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                SavePanelHelper::Completion done) { chosen = std::move(done); });
        const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        m_notices.clear();
        m_delegate->exportCurrentFile(QStringLiteral("msd"));
        QTRY_VERIFY(bool(chosen));
        openForTyping(b, kB);
        pressKeys(QStringLiteral(" KB"));
        QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(kB + QStringLiteral(" KB")));
        std::exchange(chosen, {})(a);
        QTRY_VERIFY(failures().join(QLatin1Char('\n')).contains(QStringLiteral("was not exported")));
        QCOMPARE(disk(a), kA);
        QCOMPARE(disk(b), kB);
        QVERIFY(m_delegate->modifiedFiles().contains(b));
        QVERIFY(m_delegate->modifiedFiles().contains(a));
    }

    // The user types on while a proposal is put up for review, each try finding the text changed
    // since it was read: the proposal counts only once it is shown against the text the user
    // has. Until then nothing is recorded, and when it never is the page learns that it failed.
    void aProposalCountsOnlyOnceItIsShown()
    {
        const QString a = file(QStringLiteral("typing-on-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        openForTyping(a, kA);
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: PROPOSAL-SEEN\n");
        const QString proposal = send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                                      {{QStringLiteral("filePathOrName"), a}, {QStringLiteral("content"), proposed}});
        // The text changes between any two things the page does, until the page has its answer:
        // each try to show the proposal finds a text other than the one read for it.
        PageTest::evaluate(editor(), QStringLiteral(
            "(function () { window.typingOn = true; const c = new MessageChannel();"
            " c.port1.onmessage = function () { if (!window.typingOn) return;"
            " window.codeEditor.editor.trigger('keyboard', 'type', { text: 'x' }); c.port2.postMessage(0); };"
            " c.port2.postMessage(0); })()"));
        const QVariantMap answered = answer(proposal);
        PageTest::evaluate(editor(), QStringLiteral("window.typingOn = false"));
        const bool counted = answered.value(QStringLiteral("success")).toBool();
        // What counts is what the user saw: the proposal in the editor, under review.
        QCOMPARE(editorText().contains(QStringLiteral("PROPOSAL-SEEN")), counted);
        QTRY_COMPARE(m_delegate->pendingProposalPaths().contains(a), counted);
        if (counted)
            QVERIFY(m_delegate->rejectProposal(a));
        else
            QVERIFY2(answered.value(QStringLiteral("error")).toString().contains(QStringLiteral("not proposed")),
                     qPrintable(answerText(proposal)));
        QCOMPARE(disk(a), kA);
        QTRY_VERIFY(!editorText().contains(QStringLiteral("PROPOSAL-SEEN")));
    }

    // Code sent while no file is open is under review for the untitled document; a file opened
    // over it asks first, and Cancel keeps the review shown. The assistant's Accept All and Reject
    // All end that review: Accept keeps the code as the untitled text, Reject gives the user's
    // back.
    void acceptAllAndRejectAllEndTheUntitledReviewWhileAFileIsShown_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Accept All") << true;
        QTest::newRow("Reject All") << false;
    }
    void acceptAllAndRejectAllEndTheUntitledReviewWhileAFileIsShown()
    {
        QFETCH(bool, accept);
        const QString a = file(QStringLiteral("beside-untitled-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        const QString own = typeIntoTheUntitledDocument(QStringLiteral(" MINE") + QString::number(m_ids));
        QVERIFY(!QTest::currentTestFailed());
        const QString code = QStringLiteral("sequenceDiagram\n    U->>V: CODE-SENT\n");
        // The page reads the untitled text and sends its code for it.
        QCOMPARE(answer(askForCode()).value(QStringLiteral("code")).toString(), own);
        sendCode(code);
        QTRY_COMPARE(m_delegate->untitledReviewedAgainst(), std::optional<QString>(own));
        QStringList asked;
        UntitledTextPrompt::setPresenter([&asked](const QString &opening, QWidget *, UntitledTextPrompt::Completion done) {
            asked << opening;
            done(UntitledTextPrompt::Answer::cancel);
        });
        const auto reset = qScopeGuard([] { UntitledTextPrompt::setPresenter({}); });
        QVERIFY(!m_delegate->openDocumentAtPath(a));
        QCOMPARE(asked, QStringList{a});
        QCOMPARE(m_delegate->untitledReviewedAgainst(), std::optional<QString>(own));
        m_assistant->handleScriptMessage(m_requester, accept ? QStringLiteral("hideDiffEditor")
                                                             : QStringLiteral("hideDiffAndRestoreOriginal"),
                                         QJsonObject{});
        QTRY_VERIFY(!m_delegate->untitledReviewedAgainst());
        QCOMPARE(m_delegate->untitledText(), std::optional<QString>(accept ? code : own));
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        QVERIFY(shows(accept ? code : own));
        QCOMPARE(disk(a), kA);
    }

    // A proposal is reviewed against the user's own text with every key typed before it, also
    // keys still on their way to a held page, on either road: Reject gives them all back.
    void aProposalIsReviewedAgainstTheKeysOnTheirWay_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aProposalIsReviewedAgainstTheKeysOnTheirWay()
    {
        QFETCH(QString, road);
        const QString a = file(QStringLiteral("on-their-way-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        openForTyping(a, kA);
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: proposed\n");
        QString proposal;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral("K1"));
            proposal = send(road, QStringLiteral("setFileContent"),
                            {{QStringLiteral("filePathOrName"), a}, {QStringLiteral("content"), proposed}});
            held.releaseOnceWaited(keys());
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QVERIFY(succeeded(proposal));
        QTRY_VERIFY(m_delegate->pendingProposalPaths().contains(a));
        QCOMPARE(m_delegate->lookupFileModification(a)->before, kA + QStringLiteral("K1"));
        QVERIFY(m_delegate->rejectProposal(a));
        QVERIFY(shows(kA + QStringLiteral("K1")));
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(kA + QStringLiteral("K1")));
        QCOMPARE(disk(a), kA);
    }

    // The assistant reads a document's code and sends its edit of it after another file was
    // opened: the edit is proposed for the document it read, wherever that lives by then (saved
    // under another name; the untitled document saved as the file opened over it asked), and
    // reviewed there, its file opened for it; when that document is
    // gone, nothing is proposed and the window says so. The file shown never gets it.
    void codeIsProposedForTheDocumentThePageRead_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another file opened") << QStringLiteral("other file");
        QTest::newRow("saved under another name") << QStringLiteral("saved as");
        QTest::newRow("deleted and taken off the lists") << QStringLiteral("gone");
        QTest::newRow("the untitled document read") << QStringLiteral("untitled");
    }
    void codeIsProposedForTheDocumentThePageRead()
    {
        QFETCH(QString, meanwhile);
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("read-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("read-b") + tag + QStringLiteral(".msd"), kB);
        const QString saved = m_dir.filePath(QStringLiteral("read-c") + tag + QStringLiteral(".msd"));
        m_delegate->setRecentFiles({a, b});
        QString read = kA;
        QString reviewedIn = a;
        if (meanwhile == QLatin1String("untitled")) {
            read = typeIntoTheUntitledDocument(QStringLiteral(" OWN") + tag);
            QVERIFY(!QTest::currentTestFailed());
        } else {
            openForTyping(a, kA);
        }
        QCOMPARE(answer(askForCode()).value(QStringLiteral("code")).toString(), read);
        if (meanwhile == QLatin1String("saved as")) {
            SavePanelHelper::setPresenter([saved](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                  SavePanelHelper::Completion done) { done(saved); });
            const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
            m_delegate->saveCurrentFileAs();
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(saved));
            reviewedIn = saved;
        }
        if (meanwhile == QLatin1String("untitled")) {
            // Another file opened over the untitled text asks first; the user saves it (Save…),
            // and the code read from it follows it into the file it was saved as.
            SavePanelHelper::setPresenter([saved](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                  SavePanelHelper::Completion done) { done(saved); });
            const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
            UntitledAnswer saveIt(UntitledTextPrompt::Answer::save);
            m_delegate->openDocumentAtPath(b);
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
            QCOMPARE(saveIt.asked, QStringList{b});
            QCOMPARE(disk(saved), read);
            reviewedIn = saved;
        }
        openForTyping(b, kB);
        if (meanwhile == QLatin1String("gone")) {
            QVERIFY(QFile::remove(a));
            m_delegate->setRecentFiles({b});
        }
        m_notices.clear();
        const QString code = read + QStringLiteral("    Bob->>Alice: EDITED ") + tag + QLatin1Char('\n');
        sendCode(code);
        if (meanwhile == QLatin1String("gone")) {
            QTRY_VERIFY2(failures().join(QLatin1Char('\n')).contains(QStringLiteral("The code the assistant sent for “read-a")
                                                                     + tag + QStringLiteral(".msd” was not proposed")),
                         qPrintable(failures().join(QLatin1Char('\n'))));
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
            QVERIFY(m_delegate->pendingProposalPaths().isEmpty());
        } else {
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(reviewedIn));
            QTRY_VERIFY(m_delegate->pendingProposalPaths().contains(reviewedIn));
            QCOMPARE(m_delegate->lookupFileModification(reviewedIn)->after, code);
            QCOMPARE(m_delegate->lookupFileModification(reviewedIn)->before, read);
            QTRY_VERIFY(shows(code));
            QVERIFY(m_delegate->rejectProposal(reviewedIn));
            QTRY_VERIFY(shows(read));
            QCOMPARE(disk(reviewedIn), read);
        }
        QVERIFY(!m_delegate->pendingProposalPaths().contains(b));
        QVERIFY(!m_delegate->modifiedFiles().contains(b));
        QCOMPARE(disk(b), kB);
    }

    // The untitled document typed into, then Save As while the editor page lags and the
    // assistant's code for it is on its way: nothing is written (the window says so), the code
    // is reviewed in the untitled document, and Reject gives the user's text back.
    void anUntitledSaveAsWritesNoProposalOnItsWay()
    {
        const QString tag = QString::number(++m_ids);
        const QString copy = m_dir.filePath(QStringLiteral("untitled-saved") + tag + QStringLiteral(".msd"));
        const QString own = typeIntoTheUntitledDocument(QStringLiteral(" MINE") + tag);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(answer(askForCode()).value(QStringLiteral("code")).toString(), own);
        SavePanelHelper::setPresenter([copy](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                             SavePanelHelper::Completion done) { done(copy); });
        const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        m_notices.clear();
        const QString code = QStringLiteral("sequenceDiagram\n    U->>V: NOBODY ACCEPTED ") + tag + QLatin1Char('\n');
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            sendCode(code);
            keys()->setTimeoutMs(300);
            m_delegate->saveCurrentFileAs();
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QTRY_COMPARE(m_delegate->untitledReviewedAgainst(), std::optional<QString>(own));
        QVERIFY2(!QFileInfo::exists(copy), qPrintable(disk(copy)));
        QVERIFY2(failures().join(QLatin1Char('\n')).contains(QStringLiteral("nothing was written")),
                 qPrintable(failures().join(QLatin1Char('\n'))));
        QCOMPARE(m_delegate->currentFilePath(), std::nullopt);
        QTRY_VERIFY(shows(code));
        m_assistant->handleScriptMessage(m_requester, QStringLiteral("hideDiffAndRestoreOriginal"), QJsonObject{});
        QTRY_VERIFY(!m_delegate->untitledReviewedAgainst());
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(own));
        QTRY_VERIFY(shows(own));
    }

    // A proposal of b.msd (not shown) waits for the Save As dialog, and meanwhile another program
    // replaces b.msd: once the dialog has closed, b.msd is reviewed against its text as it is
    // then. Reject gives back that text, unmarked, and nothing writes the old text over it.
    void aProposalWaitingForADialogIsReviewedAgainstTheFileAsItIsThen()
    {
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("dialog-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("dialog-b") + tag + QStringLiteral(".msd"), kB);
        m_delegate->setRecentFiles({a, b});
        openForTyping(a, kA);
        QPointer<QDialog> dialog;
        const auto restorePanel = saveAsAsksWithADialog(dialog);
        m_delegate->saveCurrentFileAs();
        QTRY_VERIFY(dialog);
        const QString proposed = kB + QStringLiteral("    Bob->>Alice: PROPOSED\n");
        const QString proposal = send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                                      {{QStringLiteral("filePathOrName"), b}, {QStringLiteral("content"), proposed}});
        const QString theirs = kB + QStringLiteral("    Carol->>Bob: from another program\n");
        QVERIFY(replaceAtomically(b, theirs));
        dialog->reject();
        QVERIFY2(succeeded(proposal), qPrintable(answerText(proposal)));
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QTRY_VERIFY(m_delegate->pendingProposalPaths().contains(b));
        QCOMPARE(m_delegate->lookupFileModification(b)->before, theirs);
        QTRY_VERIFY(shows(proposed));
        QVERIFY(m_delegate->rejectProposal(b));
        QTRY_VERIFY(shows(theirs));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(b));
        QCOMPARE(disk(b), theirs);
    }

    // The assistant's Accept All clicked a second time while the editor page lags: the review is
    // accepted and saved once, and no failure is said.
    void aSecondAcceptAllSaysNoFailure()
    {
        const QString a = file(QStringLiteral("twice-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        openForTyping(a, kA);
        const QString proposed = kA + QStringLiteral("    Bob->>Alice: ACCEPTED TWICE\n");
        QVERIFY(succeeded(send(QStringLiteral("assistant"), QStringLiteral("setFileContent"),
                               {{QStringLiteral("filePathOrName"), a}, {QStringLiteral("content"), proposed}})));
        QTRY_VERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        m_notices.clear();
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            m_assistant->handleScriptMessage(m_requester, QStringLiteral("hideDiffEditor"), QJsonObject{});
            m_assistant->handleScriptMessage(m_requester, QStringLiteral("hideDiffEditor"), QJsonObject{});
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        QTRY_COMPARE(disk(a), proposed);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(a));
        // Read behind both Accepts: each has had the editor's answer by then.
        QCOMPARE(answer(askForCode()).value(QStringLiteral("code")).toString(), proposed);
        QVERIFY2(failures().isEmpty(), qPrintable(failures().join(QLatin1Char('\n'))));
        QVERIFY(m_delegate->pendingProposalPaths().isEmpty());
    }

    // Accept All saves a.msd, which another program changed, and asks first; a newer proposal of
    // a.msd comes while it asks. Overwrite writes the accepted text, and the newer proposal stays
    // under review with a.msd marked.
    void anAcceptAnsweredAfterANewerProposalKeepsThatReview()
    {
        const QString a = file(QStringLiteral("newer-") + QString::number(++m_ids) + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        openForTyping(a, kA);
        const QString first = kA + QStringLiteral("    Bob->>Alice: FIRST\n");
        proposeAndShow(a, first);
        TestFiles::writeBytes(a, (kA + QStringLiteral("    Carol->>Bob: from another program\n")).toUtf8());
        OverwritePrompt::Completion overwrite;
        OverwritePrompt::setPresenter([&overwrite](const QString &, const QString &, QWidget *, OverwritePrompt::Completion done) {
            overwrite = std::move(done);
        });
        const auto restore = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        m_assistant->handleScriptMessage(m_requester, QStringLiteral("hideDiffEditor"), QJsonObject{});
        QTRY_VERIFY(bool(overwrite));
        const QString second = first + QStringLiteral("    Alice->>Bob: SECOND\n");
        proposeAndShow(a, second);
        std::exchange(overwrite, {})(true);
        QTRY_COMPARE(disk(a), first);
        // The save has ended (its end drops the copy of the user's own text, which it wrote), and
        // the marks it changed are in place (they take the tracker's next turn).
        QTRY_COMPARE(recoveryText(a), QString());
        bool marksSettled = false;
        QMetaObject::invokeMethod(m_delegate->fileModificationTracker(), [&marksSettled] { marksSettled = true; },
                                  Qt::QueuedConnection);
        QTRY_VERIFY(marksSettled);
        QVERIFY(!m_delegate->lookupFileModification(a)->applied);
        QVERIFY(m_delegate->pendingProposalPaths().contains(a));
        QVERIFY(m_delegate->modifiedFiles().contains(a));
        QVERIFY(value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        QVERIFY(m_delegate->rejectProposal(a));
        QTRY_VERIFY(shows(first));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(a));
        QCOMPARE(disk(a), first);
    }

    // The editor page's process ends while a page saves: the page loaded again holds no
    // document until the text is put back, and its empty editor is never written over the file.
    void aPageEndedDuringASaveEmptiesNoFile_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aPageEndedDuringASaveEmptiesNoFile()
    {
        QFETCH(QString, road);
        const QString a = file(QStringLiteral("ended-") + road + QStringLiteral(".msd"), kA);
        m_delegate->setRecentFiles({a});
        openForTyping(a, kA);
        const pid_t pid = pid_t(editor()->page()->renderProcessPid());
        QVERIFY(pid > 0);
        QStringList saves;
        saves << send(road, QStringLiteral("saveFileChanges"));
        ::kill(pid, SIGKILL);
        QDeadlineTimer deadline(60000);
        while (value(editor(), QStringLiteral("!!window.codeEditor")).toBool() == false && !deadline.hasExpired()) {
            saves << send(road, QStringLiteral("saveFileChanges"));
            QTest::qWait(5);
        }
        for (const QString &id : std::as_const(saves))
            answer(id);
        QTRY_VERIFY(shows(kA));
        saves << send(road, QStringLiteral("saveFileChanges"));
        answer(saves.last());
        QCOMPARE(disk(a), kA);
    }

    // A store that lists a file in the app's own folders (a recovery copy put into the recent
    // files) makes it reachable on no road; a folder of nothing reachable is not named either.
    void theAppsOwnFoldersAreReachedOnNoRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void theAppsOwnFoldersAreReachedOnNoRoad()
    {
        QFETCH(QString, road);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Recovery")));
        const QString own = data + QStringLiteral("/Recovery/kept.msd");
        TestFiles::writeBytes(own, "unsaved text of another file");
        const QString a = file(QStringLiteral("own-a.msd"), kA);
        m_delegate->setRecentFiles({own, a});
        m_delegate->setVirtualFolders({VirtualFolder{QUuid::createUuid(), QString(), {FileTreeItem::file(a)}, true},
                                       VirtualFolder{QUuid::createUuid(), QStringLiteral("Kept"), {FileTreeItem::file(own)}, true}});
        const QString list = QString::fromUtf8(QJsonDocument::fromVariant(answer(send(road, QStringLiteral("getFileList")))).toJson());
        QVERIFY2(list.contains(QStringLiteral("own-a.msd")), qPrintable(list));
        QVERIFY2(!list.contains(QStringLiteral("kept.msd")) && !list.contains(QStringLiteral("Recovery"))
                     && !list.contains(QStringLiteral("Kept")),
                 qPrintable(list));
        for (const QString &named : {own, QStringLiteral("kept.msd")}) {
            const QVariantMap read = answer(send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), named}}));
            QCOMPARE(read.value(QStringLiteral("success")).toBool(), false);
            QVERIFY(!read.value(QStringLiteral("data")).toString().contains(QStringLiteral("unsaved")));
        }
        m_delegate->setVirtualFolders({});
    }

    // A bare name finds the same file on both roads and for every request that names one: the
    // folder tree's (then the file shown) first, else the recent files'. Before, the editor page
    // read a name among the recent files but opened it among the folders, and the assistant found
    // no name the recent files alone held.
    void aNameFindsOneFileOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aNameFindsOneFileOnEveryRoad()
    {
        QFETCH(QString, road);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("recent")) && QDir(m_dir.path()).mkpath(QStringLiteral("tree")));
        const QString inRecent = file(QStringLiteral("recent/same.msd"), kA);
        const QString inTree = file(QStringLiteral("tree/same.msd"), kB);
        const QString recentOnly = file(QStringLiteral("recent/only-recent.msd"), kA);
        m_delegate->setRecentFiles({inRecent, recentOnly});
        m_delegate->setVirtualFolders({VirtualFolder{QUuid::createUuid(), QString(), {FileTreeItem::file(inTree)}, true}});
        const auto read = [&](const QString &name) {
            return answer(send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), name}}));
        };
        QCOMPARE(read(QStringLiteral("same.msd")).value(QStringLiteral("data")).toString(), kB);
        const QVariantMap onlyRecent = read(QStringLiteral("only-recent.msd"));
        QVERIFY2(onlyRecent.value(QStringLiteral("data")).toString() == kA,
                 qPrintable(onlyRecent.value(QStringLiteral("error")).toString() + QStringLiteral(" / ")
                            + m_delegate->recentFiles().join(QLatin1Char(' '))));
        QVERIFY(succeeded(send(road, QStringLiteral("selectFileAndShowCodeEditor"),
                               {{QStringLiteral("filePathOrName"), QStringLiteral("same.msd")}})));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(inTree));
        QTRY_VERIFY(shows(kB));
        // A path of a known file is never taken as a name, nor a name with a path in it.
        QVERIFY(!read(QStringLiteral("tree/same.msd")).value(QStringLiteral("success")).toBool());
        m_delegate->setVirtualFolders({});
    }

    // A page's new file: one plain diagram document's name in the documents folder, never over
    // anything there (a file, a link left there), then in the sidebar and shown; the same on both
    // roads. Before, the assistant answered a link left there as a failure to create, not as a
    // file that exists.
    void aNewFileKeepsOneRuleOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aNewFileKeepsOneRuleOnEveryRoad()
    {
        QFETCH(QString, road);
        const QString folder = road == QLatin1String("assistant") ? m_dir.path() : FileUtilityInterface::documentsFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString tag = road.left(1);
        const auto create = [&](const QString &name) {
            return answer(send(road, QStringLiteral("createNewFile"), {{QStringLiteral("fileName"), name}}));
        };
        // Made, listed at root level and shown.
        const QString fresh = tag + QStringLiteral("-fresh.msd");
        const QVariantMap made = create(fresh);
        QVERIFY2(made.value(QStringLiteral("success")).toBool(), qPrintable(made.value(QStringLiteral("error")).toString()));
        const QString path = QDir(folder).filePath(fresh);
        QCOMPARE(made.value(QStringLiteral("data")).toMap().value(QStringLiteral("path")).toString(), path);
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(m_delegate->allVirtualFolderFilePaths().contains(path));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        // A file there, or a link left there, is never created over.
        const QString taken = QDir(folder).filePath(tag + QStringLiteral("-taken.msd"));
        TestFiles::writeBytes(taken, kA.toUtf8());
        const QString linked = tag + QStringLiteral("-link.msd");
        const QString target = m_dir.filePath(tag + QStringLiteral("-link-target.msd"));
        QVERIFY(QFile::link(target, QDir(folder).filePath(linked)));
        for (const QString &name : {QFileInfo(taken).fileName(), linked}) {
            const QVariantMap refused = create(name);
            QCOMPARE(refused.value(QStringLiteral("success")).toBool(), false);
            QVERIFY2(refused.value(QStringLiteral("error")).toString().contains(QStringLiteral("already exists")),
                     qPrintable(refused.value(QStringLiteral("error")).toString()));
        }
        QCOMPARE(disk(taken), kA);
        QVERIFY(!QFileInfo::exists(target));
        // A name is never a path.
        for (const QString &name : {QStringLiteral("../up.msd"), QStringLiteral("sub/x.msd"), QStringLiteral("x.sh")})
            QVERIFY2(!create(name).value(QStringLiteral("success")).toBool(), qPrintable(name));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("../up.msd"))));
        m_delegate->setVirtualFolders({});
    }

    // The recent files and the sidebar list b.msd, which the user opened; another program makes
    // it a link to a private text (whose ending passes the name rule). No page is told of it or
    // reads it. A link the user made and opened still works, also after another program saved
    // the file it leads to anew.
    void aListedFileTurnedIntoALinkIsNoPagesOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aListedFileTurnedIntoALinkIsNoPagesOnEveryRoad()
    {
        QFETCH(QString, road);
        const QString tag = road.left(1);
        const QString secret = diary(tag);
        const QString listed = file(QStringLiteral("listed-") + tag + QStringLiteral(".msd"), kB);
        QVERIFY(m_delegate->openDocumentAtPath(listed));
        const QString mine = usersOwnLink(QStringLiteral("mine-") + tag + QStringLiteral(".msd"), kA);
        QVERIFY(!mine.isEmpty());
        const QString shown = file(QStringLiteral("shown-") + tag + QStringLiteral(".msd"), kA);
        QVERIFY(m_delegate->openDocumentAtPath(shown));
        m_delegate->setRecentFiles({listed, mine, shown});
        m_delegate->setVirtualFolders({VirtualFolder{QUuid::createUuid(), QString(),
                                                     {FileTreeItem::file(listed), FileTreeItem::file(mine), FileTreeItem::file(shown)}, true}});
        const auto cleanup = qScopeGuard([this] { m_delegate->setVirtualFolders({}); });

        QVERIFY(QFile::remove(listed) && QFile::link(secret, listed));
        QVERIFY(replaceAtomically(QFileInfo(mine).symLinkTarget(), kB));

        const QString list = answerText(send(road, QStringLiteral("getFileList")));
        QVERIFY2(!list.contains(QStringLiteral("listed-")) && list.contains(QStringLiteral("mine-")), qPrintable(list));
        for (const QString &named : {listed, QFileInfo(listed).fileName()}) {
            const QString read = answerText(send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), named}}));
            QVERIFY2(!read.contains(QStringLiteral("diary")) && read.contains(QStringLiteral("File not found")), qPrintable(read));
        }
        const QVariantMap own = answer(send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), mine}}));
        QVERIFY2(own.value(QStringLiteral("success")).toBool(), qPrintable(own.value(QStringLiteral("error")).toString()));
        QVERIFY(own.value(QStringLiteral("data")).toString() == kA || own.value(QStringLiteral("data")).toString() == kB);
        QCOMPARE(disk(secret), kDiary);
    }

    // A folder the user added, from the menu or by a drop on the window, lists x.msd, notes.txt
    // (a diagram document's ending too), a link within the folder and a file another program
    // saves anew; none of them was opened, so none has a bookmark of its own. Another program
    // turns x.msd and notes.txt into links to a private text: no page is told of them or reads
    // them, nor after the user opened such a row (the editor shows where it leads; the pages
    // get nothing of it). The link within the folder and the file saved anew are still read.
    void aFileOfAFolderAddedLeadingOutOfItIsNoPagesOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("added");
        for (const QString road : {QStringLiteral("assistant"), QStringLiteral("editor page")})
            for (const QString added : {QStringLiteral("imported"), QStringLiteral("dropped")})
                QTest::newRow(qPrintable(road + QStringLiteral(", ") + added)) << road << added;
    }
    void aFileOfAFolderAddedLeadingOutOfItIsNoPagesOnEveryRoad()
    {
        QFETCH(QString, road);
        QFETCH(QString, added);
        const QString tag = road.left(1) + added.left(1);
        const QString secret = diary(QStringLiteral("folder-") + tag);
        const QString name = QStringLiteral("added-") + tag;
        const QString folder = m_dir.filePath(name);
        const auto inFolder = [&](const QString &path, const QString &text) { return file(name + QLatin1Char('/') + path, text); };
        // Sorted first: the file a drop opens.
        const QString shown = inFolder(QStringLiteral("a-shown.msd"), kA);
        const QString x = inFolder(QStringLiteral("x.msd"), kA);
        const QString notes = inFolder(QStringLiteral("notes.txt"), kA);
        const QString savedAnew = inFolder(QStringLiteral("saved.msd"), kA);
        const QString real = inFolder(QStringLiteral("sub/real.msd"), kB);
        const QString within = QDir(folder).filePath(QStringLiteral("within.msd"));
        QVERIFY(QFile::link(real, within));
        if (added == QLatin1String("imported")) {
            QCOMPARE(m_delegate->fileMenuActionsManager()->importFolder(folder), 6);
        } else {
            QSignalSpy imported(m_window, &ContentView::dropImported);
            QMimeData drop;
            drop.setUrls({QUrl::fromLocalFile(folder)});
            QVERIFY(m_window->handleWindowDrop(&drop));
            QVERIFY2(imported.wait(60000), "the drop's import");
            QTRY_COMPARE_WITH_TIMEOUT(m_delegate->currentFilePath(), std::optional<QString>(shown), 30000);
        }
        const auto cleanup = qScopeGuard([this] { m_delegate->setVirtualFolders({}); });
        for (const QString &path : {x, notes, savedAnew, within, real})
            QVERIFY2(m_delegate->allVirtualFolderFilePaths().contains(path), qPrintable(path));
        const auto read = [&](const QString &named) {
            return answer(send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), named}}));
        };
        // The assistant's list names the folder tree's files (the editor page's, the recent
        // files): before, every file of the folder (a read would give it a bookmark).
        const bool listsTree = road == QLatin1String("assistant");
        const QString before = answerText(send(road, QStringLiteral("getFileList")));
        QVERIFY2(!listsTree || (before.contains(QStringLiteral("x.msd")) && before.contains(QStringLiteral("notes.txt"))),
                 qPrintable(before));

        QVERIFY(QFile::remove(x) && QFile::link(secret, x));
        QVERIFY(QFile::remove(notes) && QFile::link(secret, notes));
        QVERIFY(replaceAtomically(savedAnew, kB));

        const QString list = answerText(send(road, QStringLiteral("getFileList")));
        QVERIFY2(!list.contains(QStringLiteral("x.msd")) && !list.contains(QStringLiteral("notes.txt"))
                     && (!listsTree || (list.contains(QStringLiteral("within.msd")) && list.contains(QStringLiteral("saved.msd")))),
                 qPrintable(list));
        for (const QString &named : {x, notes, QStringLiteral("x.msd"), QStringLiteral("notes.txt")}) {
            const QString got = QString::fromUtf8(QJsonDocument::fromVariant(read(named)).toJson());
            QVERIFY2(!got.contains(QStringLiteral("diary")) && got.contains(QStringLiteral("File not found")), qPrintable(got));
        }
        for (const QString &kept : {within, savedAnew}) {
            const QVariantMap got = read(kept);
            QVERIFY2(got.value(QStringLiteral("data")).toString() == kB, qPrintable(kept + QLatin1Char(' ') + got.value(QStringLiteral("error")).toString()));
        }

        // The user opens the row, asked first and agreeing: that never makes where it leads now
        // the file chosen there.
        QStringList askedToOpen;
        OverwritePrompt::setPresenter([&askedToOpen](const QString &path, const QString &, QWidget *, OverwritePrompt::Completion done) {
            askedToOpen << path;
            QTimer::singleShot(0, [done]() { done(true); });
        });
        const auto unprompt = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        QVERIFY(!m_delegate->openDocumentAtPath(x));
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(x));
        QCOMPARE(askedToOpen, QStringList{x});
        QVERIFY(shows(kDiary));
        QStringList asks{send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), x}}),
                         send(road, QStringLiteral("getCurrentSelectedFileContent"))};
        if (road == QLatin1String("assistant"))
            asks << askForCode();
        for (const QString &id : std::as_const(asks)) {
            const QString got = answerText(id);
            QVERIFY2(!got.contains(QStringLiteral("diary")), qPrintable(got));
        }
        const QString listed = answerText(send(road, QStringLiteral("getFileList")));
        QVERIFY2(!listed.contains(QStringLiteral("x.msd")), qPrintable(listed));
        QCOMPARE(disk(secret), kDiary);
    }

    // The file shown is the user's link to b-real.msd; the page saves while the editor page is
    // held, and meanwhile another program re-points the link to a private text. The save was
    // checked for b-real.msd: it writes that file or nothing, whatever the question about the
    // change is answered, and the question names where the link leads now.
    void aPagesSaveWritesOnlyTheFileItWasCheckedFor_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aPagesSaveWritesOnlyTheFileItWasCheckedFor()
    {
        QFETCH(QString, road);
        const QString tag = road.left(1);
        const QString secret = diary(QStringLiteral("save-") + tag);
        const QString link = usersOwnLink(QStringLiteral("saved-link-") + tag + QStringLiteral(".msd"), kA);
        QVERIFY(!link.isEmpty());
        const QString real = QFileInfo(link).symLinkTarget();
        m_delegate->setRecentFiles({link});
        openForTyping(link, kA);
        QStringList asked;
        OverwritePrompt::setPresenter([&asked](const QString &, const QString &reason, QWidget *, OverwritePrompt::Completion done) {
            asked << reason;
            QTimer::singleShot(0, [done]() { done(true); });
        });
        const auto restore = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        QString saved;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral("K"));
            saved = send(road, QStringLiteral("saveFileChanges"));
            QVERIFY(repoint(link, secret));
            SKIP_IF_ENDED_WHILE_HELD(held);
        }
        const QVariantMap got = answer(saved);
        QCOMPARE(got.value(QStringLiteral("success")).toBool(), false);
        QCOMPARE(disk(secret), kDiary);
        QCOMPARE(disk(real), kA);
        QVERIFY2(!asked.isEmpty() && asked.first().contains(QStringLiteral("now leads to")) && asked.first().contains(secret),
                 qPrintable(asked.join(QLatin1Char('\n'))));
        // Pointed back, the link is the user's file again: the page's save writes it.
        QVERIFY(repoint(link, real));
        QTRY_VERIFY(succeeded(send(road, QStringLiteral("saveFileChanges"))));
        QCOMPARE(disk(real), kA + QStringLiteral("K"));
        QCOMPARE(disk(secret), kDiary);
    }

    // Another program re-points the user's link to a private text in the instant the page's save
    // replaces the user's file. The save wrote the user's file; what the link leads to once the
    // write is over is no file the user chose: the next save of any page writes nothing into it,
    // whatever the question about the change is answered, and no page is given its text.
    void aLinkRepointedAsTheSaveEndsMakesNoOtherFileChosen_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void aLinkRepointedAsTheSaveEndsMakesNoOtherFileChosen()
    {
        QFETCH(QString, road);
        const QString tag = road.left(1);
        const QString secret = diary(QStringLiteral("after-") + tag);
        const QString link = usersOwnLink(QStringLiteral("ended-link-") + tag + QStringLiteral(".msd"), kA);
        QVERIFY(!link.isEmpty());
        const QString real = QFileInfo(link).symLinkTarget();
        m_delegate->setRecentFiles({link});
        openForTyping(link, kA);
        OverwritePrompt::setPresenter([](const QString &, const QString &, QWidget *, OverwritePrompt::Completion done) {
            QTimer::singleShot(0, [done]() { done(true); });
        });
        const auto restore = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        bool repointed = false;
        setAtomicWriteStepObserverForTesting([&](const char *step) {
            if (!repointed && qstrcmp(step, "replacing") == 0)
                repointed = repoint(link, secret);
        });
        const auto stopWatching = qScopeGuard([] { setAtomicWriteStepObserverForTesting({}); });
        pressKeys(QStringLiteral("K"));
        // A page's request does not wait for the keys: the save is asked once the key's edit is in.
        QTRY_COMPARE(keeper()->latestEditorText(link), std::optional<QString>(kA + QStringLiteral("K")));
        QVERIFY(succeeded(send(road, QStringLiteral("saveFileChanges"))));
        setAtomicWriteStepObserverForTesting({});
        QVERIFY(repointed);
        QCOMPARE(disk(real), kA + QStringLiteral("K"));

        for (const QString &on : {QStringLiteral("assistant"), QStringLiteral("editor page")}) {
            const QString saved = send(on, QStringLiteral("saveFileChanges"));
            const QString read = send(on, QStringLiteral("getCurrentSelectedFileContent"));
            QVERIFY2(!succeeded(saved), qPrintable(on + QStringLiteral(": ") + answerText(saved)));
            QVERIFY2(!answerText(read).contains(QStringLiteral("diary")), qPrintable(answerText(read)));
            QCOMPARE(disk(secret), kDiary);
        }
        QCOMPARE(disk(real), kA + QStringLiteral("K"));
        QVERIFY(repoint(link, real));
    }

    // The editor follows the file shown wherever its path leads: another program re-points the
    // user's link to a private text, and the editor shows it. When the link points back, no
    // page gets that text from what the editor took in, on any road, in the moment before the
    // editor reads the file again; then the file's own text is given.
    void textTakenInThroughALinkIsNoPagesOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("editor page") << QStringLiteral("editor page");
    }
    void textTakenInThroughALinkIsNoPagesOnEveryRoad()
    {
        QFETCH(QString, road);
        const QString tag = road.left(1);
        const QString secret = diary(QStringLiteral("held-") + tag);
        const QString link = usersOwnLink(QStringLiteral("followed-") + tag + QStringLiteral(".msd"), kA);
        QVERIFY(!link.isEmpty());
        const QString real = QFileInfo(link).symLinkTarget();
        m_delegate->setRecentFiles({link});
        QVERIFY(shows(kA));
        QVERIFY(repoint(link, secret));
        QVERIFY(shows(kDiary));
        // Pointed back, and asked at once, before the editor hears of it.
        QVERIFY(repoint(link, real));
        QStringList asks{send(road, QStringLiteral("getFileContent"), {{QStringLiteral("filePathOrName"), link}}),
                         send(road, QStringLiteral("getCurrentSelectedFileContent")),
                         send(road, QStringLiteral("saveFileChanges"))};
        if (road == QLatin1String("assistant"))
            asks << send(road, QStringLiteral("getCurrentFile")) << askForCode();
        for (const QString &id : std::as_const(asks)) {
            const QString got = answerText(id);
            QVERIFY2(!got.contains(QStringLiteral("diary")), qPrintable(got));
        }
        QCOMPARE(disk(real), kA);
        QTRY_VERIFY(shows(kA));
        QTRY_COMPARE(answer(send(road, QStringLiteral("getCurrentSelectedFileContent"))).value(QStringLiteral("data")).toString(), kA);
    }

    // Another program keeps re-pointing the link shown between the user's file and a private
    // text while both pages ask for the file shown and save it: every request is answered with
    // a success or an error (never an empty answer, never a crash), and the private text is
    // neither given nor written.
    void aLinkRepointedUnderTheRequestsBreaksNoAnswer()
    {
        const QString secret = diary(QStringLiteral("flip"));
        const QString link = usersOwnLink(QStringLiteral("flipped.msd"), kA);
        QVERIFY(!link.isEmpty());
        const QString real = QFileInfo(link).symLinkTarget();
        m_delegate->setRecentFiles({link});
        QVERIFY(shows(kA));
        OverwritePrompt::setPresenter([](const QString &, const QString &, QWidget *, OverwritePrompt::Completion done) {
            QTimer::singleShot(0, [done]() { done(true); });
        });
        const auto restore = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        std::atomic<bool> stop = false;
        std::thread repointer([&] {
            for (bool toSecret = true; !stop; toSecret = !toSecret)
                repoint(link, toSecret ? secret : real);
        });
        const auto stopRepointing = [&] {
            stop = true;
            if (repointer.joinable())
                repointer.join();
        };
        const auto stopping = qScopeGuard(stopRepointing);
        QStringList asks;
        for (int i = 0; i < 150; ++i) {
            for (const QString road : {QStringLiteral("assistant"), QStringLiteral("editor page")}) {
                asks << send(road, QStringLiteral("getCurrentSelectedFile")) << send(road, QStringLiteral("saveFileChanges"))
                     << send(road, QStringLiteral("getCurrentSelectedFileContent"));
            }
            if (i % 10 == 0)
                QTest::qWait(1);
        }
        for (const QString &id : std::as_const(asks)) {
            const QVariantMap got = answer(id);
            QVERIFY2(got.contains(QStringLiteral("success")) && (got.value(QStringLiteral("success")).toBool() || got.contains(QStringLiteral("error"))),
                     qPrintable(id + QStringLiteral(": ") + answerText(id)));
            QVERIFY2(!answerText(id).contains(QStringLiteral("diary")), qPrintable(answerText(id)));
        }
        stopRepointing();
        QCOMPARE(disk(secret), kDiary);
        QVERIFY(!disk(real).contains(QStringLiteral("diary")));
        QVERIFY(repoint(link, real));
    }

    // A page opens a file (the assistant's selectFileAndShowCodeEditor, createNewFile, on both
    // roads) while a step is under way that is about the document shown: Ctrl+Q's question (no
    // recovery copy could be written), Save As of the untitled document with its dialog open,
    // Save As of a file while the editor page is slow to give its text. Nothing opens under the
    // step: the question's Save saves the document it named, Save As writes the text it began
    // with; then the file opens, as it is then (another program changed it meanwhile), and the
    // page is told it did.
    void aPagesOpeningWaitsForTheStepUnderWay_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("during");
        for (const QString road : {QStringLiteral("assistant"), QStringLiteral("editor page")})
            for (const QString action : {QStringLiteral("selectFileAndShowCodeEditor"), QStringLiteral("createNewFile")})
                for (const QString during : {QStringLiteral("quit question"), QStringLiteral("untitled Save As"),
                                             QStringLiteral("Save As, editor slow")})
                    QTest::newRow(qPrintable(road + QStringLiteral(", ") + action + QStringLiteral(", ") + during))
                        << road << action << during;
    }
    void aPagesOpeningWaitsForTheStepUnderWay()
    {
        QFETCH(QString, road);
        QFETCH(QString, action);
        QFETCH(QString, during);
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("turn-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("turn-b") + tag + QStringLiteral(".msd"), kB);
        const QString bChanged = kB + QStringLiteral("    Bob->>Alice: changed by another program\n");
        const QString chosen = m_dir.filePath(QStringLiteral("turn-saved-as") + tag + QStringLiteral(".msd"));
        m_delegate->setRecentFiles({a, b});
        const QString folder = road == QLatin1String("assistant") ? m_dir.path() : FileUtilityInterface::documentsFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString newName = QStringLiteral("turn-new") + tag + QStringLiteral(".msd");
        const bool creates = action == QLatin1String("createNewFile");
        const QString opened = creates ? QDir(folder).filePath(newName) : b;
        const QJsonObject fields = creates ? QJsonObject{{QStringLiteral("fileName"), newName}}
                                           : QJsonObject{{QStringLiteral("filePathOrName"), b}};
        // The page's request, sent while the step is under way; another program then saves b.
        QString request;
        std::optional<std::optional<QString>> shownUnderTheStep;
        const auto ask = [&]() {
            request = send(road, action, fields);
            shownUnderTheStep = m_delegate->currentFilePath();
            QVERIFY(replaceAtomically(b, bChanged));
        };

        std::optional<QString> ownDocument;
        QString ownText;
        if (during == QLatin1String("quit question")) {
            openForTyping(a, kA);
            pressKeys(QStringLiteral(" Q") + tag);
            ownText = kA + QStringLiteral(" Q") + tag;
            QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(ownText));
            ownDocument = a;
            ReadOnlyFolder readOnly(*RecoveryFileManager::recoveryDirectory());
            if (!readOnly.active())
                QSKIP("no folder can be made read-only here (needs root)");
            QuitGuard guard(m_delegate, m_window);
            QString asked;
            QTimer poll;
            connect(&poll, &QTimer::timeout, this, [&]() {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                poll.stop();
                asked = box->text();
                ask();
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == QuitGuard::saveText)
                        button->click();
            });
            poll.start(20);
            QVERIFY(!m_window->close());
            QVERIFY2(asked.contains(QFileInfo(a).fileName()), qPrintable(asked));
            QTRY_COMPARE(disk(a), ownText);
            readOnly.release();
        } else if (during == QLatin1String("untitled Save As")) {
            keeper()->closeCurrentFile();
            QTRY_VERIFY(!m_delegate->currentFilePath());
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window));
            caretToEnd();
            pressKeys(QStringLiteral(" UNTITLED") + tag);
            QTRY_VERIFY(m_delegate->untitledText().value_or(QString()).endsWith(QStringLiteral(" UNTITLED") + tag));
            ownText = *m_delegate->untitledText();
            SavePanelHelper::setPresenter([&](const SavePanelHelper::SavePanelConfig &, QWidget *parent,
                                              SavePanelHelper::Completion done) {
                auto *dialog = new QDialog(parent);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setWindowModality(Qt::WindowModal);
                dialog->open();
                QTimer::singleShot(0, dialog, [&ask, dialog, done, chosen]() {
                    ask();
                    dialog->close();
                    done(chosen);
                });
            });
            const auto presenter = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
            m_delegate->saveCurrentFileAs();
            QTRY_COMPARE(disk(chosen), ownText);
            ownDocument = chosen;
        } else {
            openForTyping(a, kA);
            pressKeys(QStringLiteral(" S") + tag);
            ownText = kA + QStringLiteral(" S") + tag;
            QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(ownText));
            {
                HeldPage held(editor());
                QVERIFY(held.holding());
                // The panel is answered, the save waits for the page's text, the request comes,
                // then the page goes on.
                SavePanelHelper::setPresenter([&ask, &held, chosen](const SavePanelHelper::SavePanelConfig &, QWidget *,
                                                                    SavePanelHelper::Completion done) {
                    QTimer::singleShot(0, qApp, [&ask, &held, chosen, done]() {
                        done(chosen);
                        ask();
                        held.release();
                    });
                });
                const auto presenter = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
                m_delegate->saveCurrentFileAs();
                QTRY_VERIFY(shownUnderTheStep.has_value());
                SKIP_IF_ENDED_WHILE_HELD(held);
            }
            QTRY_COMPARE(disk(chosen), ownText);
            QCOMPARE(disk(a), kA);
            ownDocument = chosen;
        }
        // Nothing opened under the step; the step acted on its own document.
        QVERIFY(shownUnderTheStep.has_value());
        QCOMPARE(*shownUnderTheStep, during == QLatin1String("untitled Save As") ? std::nullopt : std::optional<QString>(a));
        QVERIFY2(succeeded(request), qPrintable(answerText(request)));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(opened));
        QVERIFY(shows(creates ? QString() : bChanged));
        QTRY_VERIFY(!keeper()->latestEditorText(*ownDocument) || keeper()->latestEditorText(*ownDocument) == ownText);
        QCOMPARE(disk(*ownDocument), ownText);
        QCOMPARE(disk(b), bChanged);
        m_delegate->setVirtualFolders({});
    }

    // The editor page lags behind (held) while the user types into b.msd, right after typing into
    // a.msd (the release of a.msd's last key reaching the view after the page had handled its
    // press); a switch to c.msd waits for the keys in vain. The page then ends, or a quit asks
    // about the keys: the window names b.msd, where the keys were typed, never a.msd or the file
    // shown.
    void keysNotTakenAreNamedByTheDocumentTheyWereTypedInto_data()
    {
        QTest::addColumn<bool>("pageEnds");
        QTest::newRow("the page ends") << true;
        QTest::newRow("a quit asks") << false;
    }
    void keysNotTakenAreNamedByTheDocumentTheyWereTypedInto()
    {
        QFETCH(bool, pageEnds);
        const QString tag = QString::number(++m_ids);
        const QString a = file(QStringLiteral("keys-a") + tag + QStringLiteral(".msd"), kA);
        const QString b = file(QStringLiteral("keys-b") + tag + QStringLiteral(".msd"), kB);
        const QString c = file(QStringLiteral("keys-c") + tag + QStringLiteral(".msd"), kA);
        openForTyping(a, kA);
        QTest::keyPress(editor()->focusProxy(), Qt::Key_X);
        QTRY_COMPARE(keys()->keysInFlight(), 0);
        QTest::keyRelease(editor()->focusProxy(), Qt::Key_X);
        QTRY_COMPARE(keeper()->latestEditorText(a), std::optional<QString>(kA + QStringLiteral("x")));
        openForTyping(b, kB);
        m_notices.clear();
        QMap<QString, QString> unkept;
        {
            HeldPage held(editor());
            QVERIFY(held.holding());
            pressKeys(QStringLiteral("SEVEN77"));
            QTRY_VERIFY(keys()->keysInFlight() >= 7);
            keys()->setTimeoutMs(100);
            QVERIFY(m_delegate->openDocumentAtPath(c));
            keys()->setTimeoutMs(EditorKeyLedger::defaultTimeoutMs);
            QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(c));
            SKIP_IF_ENDED_WHILE_HELD(held);
            if (pageEnds) {
                const pid_t pid = pid_t(editor()->page()->renderProcessPid());
                QVERIFY(pid > 0 && ::kill(pid, SIGKILL) == 0);
            } else {
                unkept = m_delegate->writeRecoveryCopyOnQuit();
            }
        }
        if (pageEnds) {
            QTRY_VERIFY(!failures().filter(QStringLiteral("were lost")).isEmpty());
            const QStringList lost = failures().filter(QStringLiteral("were lost"));
            QCOMPARE(lost.size(), 1);
            QVERIFY2(lost.first().startsWith(QStringLiteral("7 key(s) typed into “") + QFileInfo(b).fileName() + QStringLiteral("”")),
                     qPrintable(lost.first()));
            QTRY_VERIFY_WITH_TIMEOUT(editor()->isPageLoaded() && !editor()->isPageProcessGone() && !keys()->holdsInput(),
                                     ORVINTA_PAGE_LOAD_TIMEOUT_MS);
        } else {
            QCOMPARE(unkept.keys(), QStringList{b});
            // Once the page goes on, the keys are b.msd's.
            QTRY_COMPARE(keeper()->latestEditorText(b), std::optional<QString>(kB + QStringLiteral("SEVEN77")));
        }
        QVERIFY(shows(kA));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(c));
    }

    // A flood of failing requests writes its failure lines at the page's rate, not one each.
    void aFloodOfFailingRequestsIsLoggedAtThePagesRate()
    {
        StdoutCapture log;
        const int requests = 2000;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < requests; ++i)
            m_assistant->handleScriptMessage(m_requester, QStringLiteral("fileUtilityAPI"), QJsonObject{{QStringLiteral("action"), 7}});
        // At most the allowance of each window the flood spanned, however slow the machine.
        const qint64 windows = took.elapsed() / PageLogLimiter::windowMs + 2;
        const QString text = QString::fromUtf8(log.soFar());
        const int written = int(text.count(QStringLiteral("Invalid fileUtilityAPI message format")));
        QVERIFY2(written > 0 && written <= PageLogLimiter::linesPerWindow * windows && written < requests,
                 qPrintable(QString::number(written)));
        QTRY_VERIFY(log.soFar().contains("Dropped"));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestPageRoads)
#include "tst_pageroads.moc"
