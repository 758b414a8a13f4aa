// The page views need nothing of the application but what PageBridgeHost offers: real editor
// and diagram pages wired to a small recording host, with no delegate in the process.

#include "PageTestSupport.h"
#include "platform/Preferences.h"
#include "webbridge/FileRequestHost.h"
#include "webbridge/IndexWebViewManager.h"
#include "webbridge/PageBridgeHost.h"

using namespace PageTest;

namespace {

// Records what the pages ask; answers from its fields.
class RecordingHost : public PageBridgeHost
{
public:
    // Set by setSidebarWebView when the editor page registers itself; a QPointer, so it reads as
    // null once that view is destroyed.
    QPointer<WebView> sidebar;
    QPointer<WebView> index;
    IndexWebViewManager styles;
    // An empty value means no file is current; typed text then goes to untitledEdits instead of
    // edits.
    std::optional<QString> current;
    // Returned as-is by answerEditorPageRequest; while true, a current-file request begins no
    // session and restores nothing.
    bool answersFromKeptText = false;
    bool restoresUntitled = false;
    // Appended in call order, so the last entry is the most recent edit the page reported.
    QList<QPair<QString, QString>> edits; // text, path
    QStringList untitledEdits;
    // Each path handed to beginEditorSession; an empty optional stands for the untitled editor.
    QList<std::optional<QString>> sessionsBegun;
    int recoverySaves = 0;
    int untitledRestores = 0;

    WebView *sidebarWebView() const override { return sidebar; }
    WebView *indexWebView() const override { return index; }
    void setSidebarWebView(WebView *view) override { sidebar = view; }
    void setIndexWebView(WebView *view) override { index = view; }
    // The override is const but must hand out a mutable pointer to the member manager, hence the
    // const_cast.
    IndexWebViewManager *indexWebViewManager() const override { return const_cast<IndexWebViewManager *>(&styles); }
    bool initialFileListLoadComplete() const override { return false; }

    std::optional<QString> currentFilePath() const override { return current; }
    // No tracker exists here, so the lookups and marks below answer empty or do nothing.
    FileModificationTracker *fileModificationTracker() const override { return nullptr; }
    FileModificationTracker::FileModificationRef lookupFileModification(const QString &) const override { return {}; }
    void markFileModified(const QString &) override {}
    void markFileUnmodified(const QString &) override {}
    void clearContentStorage(const QString &) override {}
    bool rejectProposal(const QString &, const std::optional<QString> &) override { return false; }
    bool acceptProposal(const QString &, const QString &) override { return false; }
    bool unsavedTextBaseChanged(const QString &, const std::optional<FileDiskState> &) override { return false; }
    bool shownDocumentIsUnsaved() const override { return false; }

    void recordEditorContentChange(const QString &content, const QString &path) override { edits.append({content, path}); }
    void scheduleDebouncedRecoverySave() override { ++recoverySaves; }
    bool keepEditOfEarlierSession(const std::optional<int> &, const QString &) override { return false; }
    bool isEarlierSession(const std::optional<int> &) const override { return false; }
    std::optional<std::optional<QString>> documentOfEarlierSession(const std::optional<int> &) const override
    {
        return std::nullopt;
    }
    void recordUntitledEdit(const QString &text) override { untitledEdits.append(text); }
    void endUntitledReview(const std::optional<QString> &) override {}

    // Straight into the page: this host holds no keys back.
    void putInEditor(const QString &statement, ScriptCompletion done, bool) override
    {
        // With no registered sidebar view, the statement is dropped and done is never invoked.
        if (sidebar)
            sidebar->evaluateJavaScript(statement, std::move(done));
    }
    QString beginEditorSession(const std::optional<QString> &path) override
    {
        sessionsBegun.append(path);
        // The returned statement has no effect of its own; only the recorded path matters to the
        // tests.
        return QStringLiteral("undefined;");
    }
    bool answerEditorPageRequest() override { return answersFromKeptText; }
    // Counts every call, including those answered false, so the third request case expects a count
    // of 2.
    bool restoreUntitledDocument() override
    {
        ++untitledRestores;
        return restoresUntitled;
    }
    void currentFileCouldNotBeShown(const QString &, const QString &) override {}
    void showNotice(const QString &) override {}
    FileRequestHost *fileRequests() const override { return nullptr; }
};

} // namespace

class PageBridgeHostTest : public QObject
{
    Q_OBJECT

    RecordingHost m_host;
    // Both pages are made with these two slots, so each page registers into the same host
    // pointers.
    QPointer<WebView> m_index;
    QPointer<WebView> m_sidebar;
    LocalHTMLWebView *m_editor = nullptr;
    LocalHTMLWebView *m_diagram = nullptr;

    // Reads the whole document from the page's editor object, not just what was typed last.
    QString editorText() { return value(m_editor, QStringLiteral("window.codeEditor.getValue()")).toString(); }

    // Calls the coordinator directly with an empty body, as if the page had posted the message;
    // the checks that follow do not wait, so they rely on the host being reached within this call.
    void askForCurrentFile() { m_editor->coordinator()->handleScriptMessage(m_editor, QStringLiteral("getCurrentFileHandler"), {}); }

private slots:
    void initTestCase()
    {
        // The pages must come up with no application delegate at all.
        QVERIFY(!AppDelegate::shared());
        // Stored before the pages are made, so the style pushed to the diagram page already
        // carries this colour.
        Preferences::standard().setValue(QStringLiteral("com.orvinta.noteBackgroundColor"), QStringLiteral("#123456"));
        m_editor = makePageView(&m_host, QStringLiteral("sidebar"), &m_index, &m_sidebar);
        m_diagram = makePageView(&m_host, QStringLiteral("index"), &m_index, &m_sidebar);
        // Only the editor view is sized and shown; the typing test types into it.
        m_editor->resize(500, 600);
        m_editor->show();
        // Both scripts must be ready before any test talks to the pages.
        QVERIFY(waitFor(m_editor, QStringLiteral("!!(window.codeEditor && window.codeEditor.getModel)")));
        QVERIFY(waitFor(m_diagram, QStringLiteral("typeof window.receiveContent === 'function'")));
    }

    void cleanupTestCase()
    {
        delete m_editor;
        delete m_diagram;
        Preferences::standard().remove(QStringLiteral("com.orvinta.noteBackgroundColor"));
    }

    // Each page registers itself with the host; the diagram page gets the host's style push.
    void pagesRegisterAndTakeTheStylePush()
    {
        QCOMPARE(m_host.sidebar.data(), m_editor);
        // The diagram page may register later than the editor, hence the retrying compare here and
        // the plain one above.
        QTRY_COMPARE(m_host.index.data(), m_diagram);
        // The pushed colour comes back with an opaque alpha appended: #123456 becomes #123456FF.
        QTRY_COMPARE_WITH_TIMEOUT(value(m_diagram, QStringLiteral("getComputedStyle(document.documentElement)"
                                                                  ".getPropertyValue('--note-bg-color').trim()"))
                                      .toString(),
                                  QStringLiteral("#123456FF"), 30000);
    }

    // What is typed reaches the host as the current file's edit, or as the untitled document's
    // while no file is current.
    void typedTextIsRecordedByTheHost()
    {
        // The path is only compared, never opened, so it need not exist.
        m_host.current = QStringLiteral("/nowhere/one.msd");
        typeAtEnd(m_editor, QStringLiteral("sequenceDiagram\n"));
        // Recording is asynchronous; each entry is expected to hold the full editor text at that
        // moment.
        QTRY_VERIFY(!m_host.edits.isEmpty() && m_host.edits.last().first == editorText());
        QCOMPARE(m_host.edits.last().second, QStringLiteral("/nowhere/one.msd"));
        QVERIFY(m_host.recoverySaves > 0);
        QVERIFY(m_host.untitledEdits.isEmpty());

        m_host.current.reset();
        // Counting edits before typing shows that nothing more was recorded against a file once
        // none is current.
        const qsizetype recorded = m_host.edits.size();
        typeAtEnd(m_editor, QStringLiteral("    A->>B: hi"));
        QTRY_VERIFY(!m_host.untitledEdits.isEmpty() && m_host.untitledEdits.last() == editorText());
        QCOMPARE(m_host.edits.size(), recorded);
    }

    // The editor page's request for the current file: a text the host kept for the loading page
    // answers it alone; otherwise, with no file current, the untitled document is restored (it
    // begins its own session), else the empty editor's session begins with the answer.
    void currentFileRequestGoesToTheHost()
    {
        // Clears what the earlier tests left in the host, so the counts below start from zero.
        m_host.current.reset();
        m_host.sessionsBegun.clear();
        m_host.untitledRestores = 0;

        m_host.answersFromKeptText = true;
        askForCurrentFile();
        QCOMPARE(m_host.sessionsBegun.size(), 0);
        QCOMPARE(m_host.untitledRestores, 0);

        m_host.answersFromKeptText = false;
        m_host.restoresUntitled = true;
        askForCurrentFile();
        QCOMPARE(m_host.sessionsBegun.size(), 0);
        QCOMPARE(m_host.untitledRestores, 1);

        // With both answers false, the restore is still attempted, then the empty editor begins a
        // session with no path.
        m_host.restoresUntitled = false;
        askForCurrentFile();
        QCOMPARE(m_host.sessionsBegun, QList<std::optional<QString>>{std::nullopt});
        QCOMPARE(m_host.untitledRestores, 2);
    }
};

// The macro supplies the test executable's main for this class.
ORVINTA_WEBENGINE_TEST_MAIN(PageBridgeHostTest)
#include "tst_pagebridgehost.moc"
