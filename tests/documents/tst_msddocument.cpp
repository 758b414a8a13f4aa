// The document type: its text kept in step with the editor page, and its modified state.
#include "documents/EditorPageFixture.h"
#include "TestFiles.h"
#include "documents/FileModificationTracker.h"
#include "documents/MSDDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace EditorPage;

namespace {

// Spins the event loop a fixed five times rather than waiting on a condition, so queued work such
// as a posted modified-marker update has a chance to run before the next plain check; checks that
// must wait longer use the QTRY macros.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestMSDDocument : public QObject
{
    Q_OBJECT

    AppDelegate *m_delegate = nullptr;
    // One editor page is opened in initTestCase and shared by every test, so each test gives its
    // document its own file name in m_dir to keep the delegate's modified-file entries apart.
    Fixture m_page;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_delegate = new AppDelegate(this);
        // Every test binds a document to m_page.editor, so opening the page must succeed first; a
        // failed QVERIFY in initTestCase stops the whole run.
        QVERIFY(m_page.open(m_delegate->pageBridge()));
    }

    // Taking a file's text is no edit: the file stays unmodified until the document counts one.
    void takingTheTextDoesNotMarkTheFileModified()
    {
        const QString path = m_dir.filePath(QStringLiteral("open.msd"));
        MSDDocument document;
        document.setModifiedMarker(m_delegate->documentModifiedMarker());
        document.setSidebarWebView(m_page.editor);
        document.setFilePath(path);
        // Loading text goes through setContent; after settling, the delegate must still not list
        // the path, which shows that loading posts no modified marker.
        document.setContent(QStringLiteral("A->B: ✓"));
        settle();
        QVERIFY(!m_delegate->modifiedFiles().contains(path));
        QVERIFY(!document.isDocumentEdited());
        // Done counts one edit and the path appears in the delegate's modified files; Cleared
        // resets the count and the path must leave it again. QTRY is used because the marker
        // reaches the delegate asynchronously.
        document.updateChangeCount(MSDDocument::ChangeKind::Done);
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(path));
        document.updateChangeCount(MSDDocument::ChangeKind::Cleared);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(path));
        QVERIFY(!document.isDocumentEdited());
    }

    void theDocumentFollowsTheEditor()
    {
        const QString path = m_dir.filePath(QStringLiteral("follow.msd"));
        MSDDocument document;
        document.setModifiedMarker(m_delegate->documentModifiedMarker());
        document.setSidebarWebView(m_page.editor);
        document.setFilePath(path);
        document.setContent(QStringLiteral("start"));
        document.makeWindowControllers();

        evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue('typed in the editor'); true"));
        // The editor's value is changed first; the posted notification then asks the document to
        // take that text, which arrives asynchronously, hence the QTRY checks on both the content
        // and the modified marker.
        NotificationCenter::defaultCenter().post(QStringLiteral("MSDDocumentContentShouldUpdate"));
        QTRY_COMPARE(document.content(), QStringLiteral("typed in the editor"));
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(path));
    }

    void documentNames()
    {
        // The extension check ignores case: ".SEQUENCE" in capitals is accepted, while ".png" is
        // refused.
        QVERIFY(MSDDocument::canRead(QStringLiteral("/x/a.SEQUENCE")));
        QVERIFY(!MSDDocument::canRead(QStringLiteral("/x/a.png")));
    }
};

int main(int argc, char **argv)
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    TestMSDDocument test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_msddocument.moc"
