// The document type: reading, writing and keeping its text in step with the editor page.
#include "documents/EditorPageFixture.h"
#include "TestFiles.h"
#include "documents/FileModificationTracker.h"
#include "documents/MSDDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace EditorPage;

using TestFiles::writeBytes;

namespace {

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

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
    Fixture m_page;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_delegate = new AppDelegate(this);
        QVERIFY(m_page.open(m_delegate->pageBridge()));
    }

    void openingAndSavingDoNotMarkTheFileModified()
    {
        const QString path = m_dir.filePath(QStringLiteral("open.msd"));
        writeBytes(path, "A->B: ✓");
        MSDDocument document;
        document.setModifiedMarker(m_delegate->documentModifiedMarker());
        document.setSidebarWebView(m_page.editor);
        recordCalls(m_page.editor, {QStringLiteral("setEditorContentForRegularFile")});
        int didChange = 0;
        QObject context;
        NotificationCenter::defaultCenter().observe(QStringLiteral("MSDDocumentContentDidChange"), &context,
                                                    [&](const QVariant &object, const QVariantMap &) {
                                                        didChange += object.value<QObject *>() == &document;
                                                    });

        QVERIFY(document.readFromFile(path));
        QCOMPARE(document.content(), QStringLiteral("A->B: ✓"));
        QVERIFY(waitUntil(m_page.editor, QStringLiteral("window.__calls.length > 0")));
        QCOMPARE(calls(m_page.editor).first().toMap().value("args").toList(), QVariantList{QStringLiteral("A->B: ✓")});
        QCOMPARE(didChange, 1);
        settle();
        QVERIFY(!m_delegate->modifiedFiles().contains(document.filePath().value()));
        QVERIFY(!document.isDocumentEdited());

        // A save writes the text and leaves (or makes) the file unmodified.
        m_delegate->markFileModified(*document.filePath());
        QVERIFY(document.isDocumentEdited());
        document.setContent(QStringLiteral("A->B: saved"));
        QVERIFY(document.writeToFile(path));
        QCOMPARE(readFile(path), QStringLiteral("A->B: saved"));
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(*document.filePath()));
        QVERIFY(!document.isDocumentEdited());
        QTRY_COMPARE(didChange, 2);
    }

    void invalidUtf8FailsTheRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("bad.msd"));
        writeBytes(path, QByteArray("ok \xff\xfe broken", 13));
        MSDDocument document;
        MSDDocument::Error error;
        QVERIFY(!document.readFromFile(path, &error));
        QCOMPARE(error.domain, QStringLiteral("MSDDocumentErrorDomain"));
        QCOMPARE(error.code, 1);
        QCOMPARE(error.message, QStringLiteral("Could not read file as UTF-8 text"));
        QCOMPARE(document.content(), QString());
    }

    void theDocumentFollowsTheEditor()
    {
        const QString path = m_dir.filePath(QStringLiteral("follow.msd"));
        writeBytes(path, "start");
        MSDDocument document;
        document.setModifiedMarker(m_delegate->documentModifiedMarker());
        document.setSidebarWebView(m_page.editor);
        QVERIFY(document.readFromFile(path));
        document.makeWindowControllers();
        QVERIFY(waitUntil(m_page.editor, QStringLiteral("window.codeEditor.getValue() === 'start'")));

        evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue('typed in the editor'); true"));
        NotificationCenter::defaultCenter().post(QStringLiteral("MSDDocumentContentShouldUpdate"));
        QTRY_COMPARE(document.content(), QStringLiteral("typed in the editor"));
        QTRY_VERIFY(m_delegate->modifiedFiles().contains(path));

        // A write off the main thread takes the editor's text.
        evaluate(m_page.editor, QStringLiteral("window.codeEditor.setValue('newest'); true"));
        bool written = false;
        QThread *worker = QThread::create([&]() { written = document.writeToFile(path); });
        worker->start();
        while (!worker->wait(10))
            QCoreApplication::processEvents();
        delete worker;
        QVERIFY(written);
        QCOMPARE(readFile(path), QStringLiteral("newest"));
        QTRY_COMPARE(document.content(), QStringLiteral("newest"));
    }

    void aDocumentWithoutAnEditorWritesItsOwnText()
    {
        const QString path = m_dir.filePath(QStringLiteral("alone.msd"));
        MSDDocument document;
        document.setContent(QStringLiteral("own text"));
        document.pullContentFromEditor();
        document.syncContentToWebView();
        QVERIFY(document.writeToFile(path));
        QCOMPARE(readFile(path), QStringLiteral("own text"));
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
