// What the editor page is given when it asks for the current file or for the original text,
// answered into the real editor page.
#include "documents/EditorPageFixture.h"
#include "documents/FileModificationTracker.h"
#include "documents/RecoveryFileManager.h"
#include "platform/WebEngineSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace EditorPage;

namespace {

const QString none = QStringLiteral("-");
// A recovery copy that another program replaced with a link to a key.
const QString linkedCopy = QStringLiteral("<link>");

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestCurrentFileHandler : public QObject
{
    Q_OBJECT

    AppDelegate *m_delegate = nullptr;
    Fixture m_page;
    QTemporaryDir m_dir;
    int m_row = 0;

    FileModificationTracker *tracker() { return m_delegate->fileModificationTracker(); }

    // Asks as the page does and returns the page calls it received.
    QVariantList askForCurrentFile()
    {
        recordCalls(m_page.editor, {QStringLiteral("handleGetCurrentFileResponse"),
                                    QStringLiteral("setEditorContentWithoutChangeTracking"),
                                    QStringLiteral("setEditorContentForRegularFile")});
        m_page.ask(QStringLiteral("getCurrentFileHandler"));
        waitUntil(m_page.editor, QStringLiteral("window.__calls.length > 0"));
        QTest::qWait(100);
        return calls(m_page.editor);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_delegate = new AppDelegate(this);
        QVERIFY(m_page.open(m_delegate->pageBridge()));
        QCOMPARE(m_delegate->sidebarWebView(), m_page.editor);
    }

    void noCurrentFileAnswersTheNullForm()
    {
        m_delegate->setCurrentFilePath(std::nullopt);
        const QVariantList got = askForCurrentFile();
        QVERIFY(!got.isEmpty());
        const QVariantMap call = got.first().toMap();
        QCOMPARE(call.value("name").toString(), QStringLiteral("handleGetCurrentFileResponse"));
        const QVariantMap answer = call.value("args").toList().first().toMap();
        QVERIFY(answer.contains("filePath") && answer.value("filePath").isNull());
        QVERIFY(answer.value("content").isNull());
        QCOMPARE(answer.value("hasChanges").toBool(), false);
        QVERIFY(!answer.contains("originalContent"));
    }

    void decisionTable_data()
    {
        QTest::addColumn<QString>("storedOriginal");
        QTest::addColumn<QString>("storedRecovery");
        QTest::addColumn<QString>("storedUpdated");
        QTest::addColumn<QString>("copyOnDisk");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("expectedCall");
        QTest::addColumn<QString>("expectedContent");
        QTest::addColumn<QString>("expectedOriginal");
        QTest::addColumn<bool>("expectedChanges");

        const QString response = QStringLiteral("handleGetCurrentFileResponse");
        const QString recovery = QStringLiteral("setEditorContentWithoutChangeTracking");
        // clang-format off
        QTest::newRow("nothing stored: the file as read") << none << none << none << none << false << none << response << "on disk" << "on disk" << false;
        QTest::newRow("marked with a copy: recovered text") << none << none << none << "recovered" << true << none << recovery << "recovered" << "" << false;
        QTest::newRow("a copy of an unmarked file is not used") << none << none << none << "recovered" << false << none << response << "on disk" << "on disk" << false;
        QTest::newRow("a pending proposal") << none << none << none << none << false << "proposed" << response << "proposed" << "on disk" << false;
        QTest::newRow("updated text, no original yet") << none << none << "typed" << none << false << none << response << "typed" << "on disk" << true;
        QTest::newRow("stored original") << "stored" << none << none << none << false << none << response << "stored" << "stored" << false;
        QTest::newRow("stored original and recovery") << "stored" << "saved copy" << none << none << false << none << recovery << "saved copy" << "" << false;
        QTest::newRow("stored original and updated") << "stored" << none << "typed" << none << false << none << response << "typed" << "stored" << true;
        QTest::newRow("stored original, marked, copy on disk") << "stored" << none << "typed" << "recovered" << true << none << recovery << "recovered" << "" << true;
        QTest::newRow("marked without a copy") << "stored" << none << none << none << true << none << response << "stored" << "stored" << false;
        // The copy replaced by another program with a link to any file: not the user's text.
        QTest::newRow("marked, the copy a link") << none << none << none << linkedCopy << true << none << response << "on disk" << "on disk" << false;
        QTest::newRow("stored original, marked, the copy a link") << "stored" << none << none << linkedCopy << true << none << response << "stored" << "stored" << false;
        // clang-format on
    }

    void decisionTable()
    {
        QFETCH(QString, storedOriginal);
        QFETCH(QString, storedRecovery);
        QFETCH(QString, storedUpdated);
        QFETCH(QString, copyOnDisk);
        QFETCH(bool, marked);
        QFETCH(QString, proposed);
        QFETCH(QString, expectedCall);
        QFETCH(QString, expectedContent);
        QFETCH(QString, expectedOriginal);
        QFETCH(bool, expectedChanges);

        // A fresh file for every row, so no row sees another's stored texts.
        const QString folder = m_dir.filePath(QString::number(++m_row));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/flow.msd");
        writeFile(path, QStringLiteral("on disk"));
        if (storedOriginal != none)
            tracker()->storeOriginalContent(storedOriginal, path);
        if (storedRecovery != none)
            tracker()->storeRecoveryContent(storedRecovery, path);
        if (storedUpdated != none)
            tracker()->storeUpdatedContent(storedUpdated, path, false);
        if (copyOnDisk != none)
            RecoveryFileManager::saveRecoveryVersion(path, copyOnDisk);
        if (copyOnDisk == linkedCopy) {
            const QString copy = *RecoveryFileManager::getRecoveryFileURL(path);
            const QString secret = folder + QStringLiteral("/id_rsa");
            writeFile(secret, QStringLiteral("-----BEGIN PRIVATE KEY-----"));
            QVERIFY(QFile::remove(copy));
            QVERIFY(QFile::link(secret, copy));
        }
        if (proposed != none)
            tracker()->recordModification(path, QStringLiteral("flow.msd"), QStringLiteral("on disk"), proposed);
        settle();
        if (marked)
            m_delegate->markFileModified(path);
        else
            tracker()->markFileUnmodified(path);
        settle();
        m_delegate->setCurrentFilePath(path);

        const QVariantList got = askForCurrentFile();
        QVERIFY(!got.isEmpty());
        const QVariantMap first = got.first().toMap();
        QCOMPARE(first.value("name").toString(), expectedCall);
        const QVariant argument = first.value("args").toList().value(0);
        if (expectedCall == QLatin1String("handleGetCurrentFileResponse")) {
            const QVariantMap answer = argument.toMap();
            QCOMPARE(answer.value("filePath").toString(), path);
            QCOMPARE(answer.value("content").toString(), expectedContent);
            QCOMPARE(answer.value("originalContent").toString(), expectedOriginal);
            QCOMPARE(answer.value("hasChanges").toBool(), expectedChanges);
        } else {
            QCOMPARE(argument.toString(), expectedContent);
            for (const QVariant &call : got)
                QVERIFY(call.toMap().value("name") != QStringLiteral("handleGetCurrentFileResponse"));
        }
        // The text read from disk becomes the stored original.
        settle();
        QCOMPARE(FileModificationTracker::getStoredContents(path).original,
                 storedOriginal == none ? QStringLiteral("on disk") : storedOriginal);
        QCOMPARE(QJsonValue::fromVariant(evaluate(m_page.editor, QStringLiteral("window.codeEditor.getValue()"))).toString(),
                 expectedContent);
    }

    void sameNamedFilesInTwoFoldersShowAndRestoreTheirOwnTexts()
    {
        // Keyed by name, the second file would be shown with the first file's text and a
        // Reject would put the first file's text into the second.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("left"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("right"))));
        const QString left = m_dir.filePath(QStringLiteral("left/x.msd"));
        const QString right = m_dir.filePath(QStringLiteral("right/x.msd"));
        writeFile(left, QStringLiteral("left text"));
        writeFile(right, QStringLiteral("right text"));

        m_delegate->setCurrentFilePath(left);
        askForCurrentFile();
        m_delegate->recordEditorContentChange(QStringLiteral("left text, edited"), left);
        settle();

        m_delegate->setCurrentFilePath(right);
        QVariantMap answer = askForCurrentFile().first().toMap().value("args").toList().first().toMap();
        QCOMPARE(answer.value("content").toString(), QStringLiteral("right text"));
        QCOMPARE(answer.value("originalContent").toString(), QStringLiteral("right text"));
        QCOMPARE(answer.value("hasChanges").toBool(), false);
        settle();
        QVERIFY(!m_delegate->modifiedFiles().contains(right));
        QVERIFY(m_delegate->modifiedFiles().contains(left));

        // Reject in the right file restores the right file's original.
        m_delegate->recordEditorContentChange(QStringLiteral("right text, edited"), right);
        settle();
        recordCalls(m_page.editor, {QStringLiteral("setEditorContentForRegularFile")});
        m_page.ask(QStringLiteral("getOriginalContentHandler"));
        QVERIFY(waitUntil(m_page.editor, QStringLiteral("window.__calls.length > 0")));
        QCOMPARE(calls(m_page.editor).first().toMap().value("args").toList(), QVariantList{QStringLiteral("right text")});
        QTRY_VERIFY(!FileModificationTracker::getStoredContents(right).original);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(right));
        // The left file keeps its texts and its mark.
        QCOMPARE(FileModificationTracker::getStoredContents(left).updated, QStringLiteral("left text, edited"));
        QVERIFY(m_delegate->modifiedFiles().contains(left));
    }
};

int main(int argc, char **argv)
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    TestCurrentFileHandler test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_currentfilehandler.moc"
