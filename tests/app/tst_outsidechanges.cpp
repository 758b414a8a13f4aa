// The current file in the real main window while other programs change it on disk, while the
// user types without a pause, and while edits are undone back to the saved text: no save writes
// over an outside change without asking, steady typing is in a recovery copy within seconds,
// undone edits never come back from a recovery copy nor leave a modified mark, and a save
// changes only the bytes the user changed.
#include "AppWindowSuite.h"
#include "app/AssistantServicesProvider.h"
#include "assistant/FileUtilityRequest.h"
#include "assistant/ProposalReview.h"
#include "cloud/CloudSyncManager.h"
#include "documents/ChosenFiles.h"
#include "fakes/FakeFileStore.h"
#include "platform/FileIdentity.h"
#include "platform/Preferences.h"
#include "sidebar/FileListView.h"

#include "documents/FileDiskState.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/OpenPanelHelper.h"
#include "documents/OverwritePrompt.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "platform/AtomicFile.h"
#include "platform/UnfinishedWrites.h"

#include <QPointer>
#include <QScopeGuard>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <utility>

using PageTest::evaluate;
using PageTest::value;

using TestFiles::writeBytes;
using TestFiles::readBytes;

namespace {

// As another editor saves: a new file renamed over the old one.
void replaceAtomically(const QString &path, const QByteArray &bytes)
{
    writeBytes(path + QStringLiteral(".tmp"), bytes);
    QVERIFY(std::rename(QFile::encodeName(path + QStringLiteral(".tmp")).constData(), QFile::encodeName(path).constData()) == 0);
}

// Takes every dialog the application shows with its default button, as a user pressing Return
// would, and notes its text.
class DialogCatcher : public QObject
{
public:
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && event->type() == QEvent::Show) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            shown << (box ? box->text() : dialog->windowTitle());
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

enum class Outside { inPlace, atomic, symlink };
enum class Road { save, acceptProposal, saveAsOntoIt };

} // namespace

Q_DECLARE_METATYPE(Outside)
Q_DECLARE_METATYPE(Road)

class TestOutsideChanges : public AppWindowSuite
{
    Q_OBJECT

    // The overwrite question: what it was asked, and its next answer.
    QStringList m_asked;
    bool m_overwrite = false;
    // Run while a question is open, before it is answered (another program at work meanwhile).
    std::function<void()> m_whileAsked;
    std::optional<QString> m_saveAsAnswer;

    void type(const QString &text) { PageTest::typeAtEnd(editor(), text); }
    void undo() { evaluate(editor(), QStringLiteral("window.codeEditor.trigger('source', 'undo'); true")); }
    // Replaces the text of one line (from 1) as typing over it does.
    void replaceLine(int line, const QString &text)
    {
        evaluate(editor(), QStringLiteral("(function () { const m = window.codeEditor.getModel();"
                                          " window.codeEditor.editor.executeEdits('keyboard', [{ range: { startLineNumber: %1,"
                                          " startColumn: 1, endLineNumber: %1, endColumn: m.getLineMaxColumn(%1) }, text: %2 }]);"
                                          " return true; })()")
                               .arg(line)
                               .arg(jsonLiteral(text)));
    }
    // The window's title carries the modified mark.
    bool titleMarked() const { return m_window->isWindowModified(); }
    bool shows(const QString &text) { return PageTest::editorShows(editor(), text); }

    // Saves and waits for the outcome; true when the file was written.
    bool save(Road road = Road::save)
    {
        SharedAnswer<bool> outcome;
        const QString path = *m_delegate->currentFilePath();
        switch (road) {
        case Road::save:
            m_delegate->fileOperationsManager()->saveCurrentFile(path, m_delegate->currentDocument(), outcome.receiver());
            break;
        case Road::acceptProposal:
            m_delegate->applyAllModifications(path, outcome.receiver());
            break;
        case Road::saveAsOntoIt:
            m_saveAsAnswer = path;
            m_delegate->fileOperationsManager()->saveFileAs(
                path, {[set = outcome.receiver()](const std::optional<QString> &written, const QString &,
                                                  const std::optional<QString> &) { set(written.has_value()); }});
            break;
        }
        if (!outcome.wait("the save's outcome", 60000))
            return false;
        if (road == Road::save)
            m_delegate->handleSaveCompletion(*outcome);
        return *outcome;
    }

    // The save's question is answered by the test (m_overwrite) and noted in m_asked.
    void answerQuestionsHere()
    {
        OverwritePrompt::setPresenter([this](const QString &path, const QString &reason, QWidget *, OverwritePrompt::Completion done) {
            m_asked << QFileInfo(path).fileName() + QStringLiteral(": ") + reason;
            if (const std::function<void()> meanwhile = std::exchange(m_whileAsked, {}))
                meanwhile();
            const bool answer = m_overwrite;
            QTimer::singleShot(0, [done, answer]() { done(answer); });
        });
    }

private slots:
    void initTestCase()
    {
        answerQuestionsHere();
        SavePanelHelper::setPresenter([this](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            const auto answer = m_saveAsAnswer;
            QTimer::singleShot(0, [done, answer]() { done(answer); });
        });
        QVERIFY(openWindow());
    }
    void cleanupTestCase()
    {
        OverwritePrompt::setPresenter({});
        SavePanelHelper::setPresenter({});
        closeWindow();
    }
    void init()
    {
        m_notices.clear();
        m_asked.clear();
        m_overwrite = false;
        m_whileAsked = {};
    }

    void withoutEditsAnOutsideChangeIsReadAgainKeepingTheCursorLine()
    {
        const QByteArray first = "sequenceDiagram\n  A->>B: one\n  A->>B: two\n  A->>B: three\n  A->>B: four\n";
        const QString path = file(QStringLiteral("reloaded.msd"), first);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(first)));
        evaluate(editor(), QStringLiteral("window.codeEditor.editor.setPosition({ lineNumber: 4, column: 5 }); true"));

        // Another editor saves (a new file renamed over it), then a program writes in place:
        // each is shown, the cursor stays on its line, and nothing is marked modified.
        const QList<QByteArray> versions{"sequenceDiagram\n  A->>B: ONE\n  A->>B: TWO\n  A->>B: THREE\n  A->>B: FOUR\n  A->>B: five\n",
                                         "sequenceDiagram\n  C->>D: rewritten in place\n  C->>D: 2\n  C->>D: 3\n"};
        replaceAtomically(path, versions[0]);
        QVERIFY(shows(QString::fromUtf8(versions[0])));
        QCOMPARE(value(editor(), QStringLiteral("window.codeEditor.editor.getPosition().lineNumber")).toInt(), 4);
        writeBytes(path, versions[1]);
        QVERIFY(shows(QString::fromUtf8(versions[1])));
        QCOMPARE(value(editor(), QStringLiteral("window.codeEditor.editor.getPosition().lineNumber")).toInt(), 4);
        QVERIFY(!m_delegate->isCurrentDocumentModified());
        QVERIFY(m_notices.isEmpty());

        // What was read is what the next save compares with: it writes without a question.
        type(QStringLiteral("  C->>D: mine\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(save());
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(readBytes(path), versions[1] + "  C->>D: mine\n");
        // Our own save is no outside change.
        QTest::qWait(CurrentFileWatcherSettle);
        QVERIFY(m_notices.isEmpty());
    }

    // The question shows the file's name, and where a link now points, as the text they are.
    // Another program re-encodes the file shown: it is read again and the window says how, as
    // an opening does, so the next save's UTF-8 is no surprise. The same form again says nothing.
    // Windows-1252 without spaces (whose pairs of letters would read as ideographs) is read too.
    void anOutsideChangeThatReencodesTheFileIsSaid_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("accents and curly quotes") << QByteArray("sequenceDiagram\n  A->>B: caf\xe9 \x93quoted\x94\n")
                                                  << QStringLiteral("sequenceDiagram\n  A->>B: caf\u00e9 \u201cquoted\u201d\n");
        const QString compact = QStringLiteral("@startuml\nparticipant Alice\nparticipant Systeme\nSysteme->Alice:envoyé\n"
                                               "Alice->Systeme:reçu\nSysteme->Alice:terminé\nSysteme->Alice:noté\n"
                                               "Systeme->Alice:traité\nSysteme->Alice:soldé\nSysteme->Alice:validé\n"
                                               "Systeme->Alice:payé\n@enduml\n");
        QTest::newRow("PlantUML without spaces") << compact.toLatin1() << compact;
    }
    void anOutsideChangeThatReencodesTheFileIsSaid()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString name = QStringLiteral("reencoded-%1.msd").arg(QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0));
        const QString path = file(name, "sequenceDiagram\n  A->>B: caf\xc3\xa9\n");
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  A->>B: caf\u00e9\n")));
        QVERIFY(m_notices.isEmpty());
        replaceAtomically(path, bytes);
        QVERIFY(shows(text));
        QTRY_COMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices.first().first.contains(QStringLiteral("\u201c") + name + QStringLiteral("\u201d is not UTF-8 text")),
                 qPrintable(m_notices.first().first));
        QVERIFY(!m_delegate->isCurrentDocumentModified());
        writeBytes(path, bytes + "\n");
        QVERIFY(shows(text + QLatin1Char('\n')));
        QCOMPARE(m_notices.size(), 1);
    }

    void theQuestionShowsNamesAsText()
    {
        OverwritePrompt::setPresenter({});
        const auto restore = qScopeGuard([this]() { answerQuestionsHere(); });
        SharedAnswer<bool> answer;
        OverwritePrompt::ask(m_dir.filePath(QStringLiteral("<img src=x>bold.msd")),
                             QStringLiteral("“<img src=x>bold.msd” is now a symbolic link to “<b>there</b>”."),
                             answer.receiver());
        const auto shownBox = []() -> QMessageBox * {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                    return box;
                if (auto *box = top->findChild<QMessageBox *>(); box && box->isVisible())
                    return box;
            }
            return nullptr;
        };
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = shownBox()) != nullptr);
        const auto close = qScopeGuard([shown = QPointer<QMessageBox>(box)]() {
            if (shown)
                shown->reject();
        });
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->text().contains(QLatin1String("<img src=x>bold.msd")));
        QVERIFY(box->informativeText().contains(QLatin1String("<b>there</b>")));
        for (QLabel *label : box->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        box->reject();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer);
    }

    // Questions come one at a time, however many saves ask (a page may ask in a loop): further
    // saves of the file asked about are refused at once, and a question about another file
    // waits until the one shown is answered.
    void oneQuestionAtATime()
    {
        OverwritePrompt::setPresenter({});
        const auto restore = qScopeGuard([this]() { answerQuestionsHere(); });
        const auto shownBoxes = []() {
            QList<QMessageBox *> boxes;
            // Every message box is a window of its own, also one over the main window.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                    boxes << box;
            return boxes;
        };
        auto answers = std::make_shared<QList<std::optional<bool>>>(6);
        const auto ask = [answers](const QString &name, int i) {
            OverwritePrompt::ask(name, QStringLiteral("“%1” changed on disk.").arg(name),
                                 [answers, i](bool overwrite) { (*answers)[i] = overwrite; });
        };
        for (int i = 0; i < 5; ++i)
            ask(m_dir.filePath(QStringLiteral("asked.msd")), i);
        ask(m_dir.filePath(QStringLiteral("other.msd")), 5);
        QTRY_COMPARE(shownBoxes().size(), 1);
        const auto close = qScopeGuard([&shownBoxes]() {
            for (QMessageBox *box : shownBoxes())
                box->reject();
        });
        QMessageBox *box = shownBoxes().first();
        QVERIFY(box->text().contains(QLatin1String("asked.msd")));
        for (int i = 1; i < 5; ++i)
            QCOMPARE((*answers)[i], std::optional<bool>(false));
        QVERIFY(!(*answers)[0] && !(*answers)[5]);

        QAbstractButton *overwrite = nullptr;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QLatin1String("Overwrite"))
                overwrite = button;
        QVERIFY(overwrite);
        overwrite->click();
        QTRY_COMPARE((*answers)[0], std::optional<bool>(true));
        QTRY_VERIFY(shownBoxes().size() == 1 && shownBoxes().first()->text().contains(QLatin1String("other.msd")));
        QVERIFY(!(*answers)[5]);
        shownBoxes().first()->reject();
        QTRY_COMPARE((*answers)[5], std::optional<bool>(false));
        QTRY_VERIFY(shownBoxes().isEmpty());
    }

    void withEditsAnOutsideChangeIsToldAndTheSaveAsks_data()
    {
        QTest::addColumn<Outside>("outside");
        QTest::addColumn<QString>("reason");
        QTest::newRow("rewritten in place") << Outside::inPlace << QStringLiteral("changed on disk");
        QTest::newRow("replaced by another editor's save") << Outside::atomic << QStringLiteral("replaced by another file");
        QTest::newRow("turned into a link") << Outside::symlink << QStringLiteral("symbolic link");
    }
    void withEditsAnOutsideChangeIsToldAndTheSaveAsks()
    {
        QFETCH(Outside, outside);
        QFETCH(QString, reason);
        const QByteArray disk = "sequenceDiagram\n  A->>B: on disk\n";
        const QString name = QStringLiteral("edited-%1.msd").arg(int(outside));
        const QString path = file(name, disk);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(disk)));
        type(QStringLiteral("  A->>B: unsaved\n"));
        const QString mine = QString::fromUtf8(disk) + QStringLiteral("  A->>B: unsaved\n");
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());

        const QByteArray theirs = "sequenceDiagram\n  X->>Y: written by another program\n";
        const QString other = m_dir.filePath(QStringLiteral("link-target-%1.msd").arg(int(outside)));
        switch (outside) {
        case Outside::inPlace: writeBytes(path, theirs); break;
        case Outside::atomic: replaceAtomically(path, theirs); break;
        case Outside::symlink:
            writeBytes(other, theirs);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(other, path));
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_notices.isEmpty(), 30000);
        QVERIFY2(m_notices.last().first.contains(name) && m_notices.last().first.contains(QStringLiteral("changed on disk")),
                 qPrintable(m_notices.last().first));
        QCOMPARE(editorText(), mine);
        QVERIFY(m_delegate->isCurrentDocumentModified());

        // Cancel (the default): nothing written, the edits stay unsaved.
        QVERIFY(!save());
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first().startsWith(name) && m_asked.first().contains(reason), qPrintable(m_asked.first()));
        QCOMPARE(readBytes(path), theirs);
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QCOMPARE(editorText(), mine);
        if (outside == Outside::symlink) {
            QVERIFY(QFileInfo(path).isSymLink());
            return;
        }

        // Overwrite: the user's text is written, and the next save has nothing to ask.
        m_overwrite = true;
        QVERIFY(save());
        QCOMPARE(QString::fromUtf8(readBytes(path)), mine);
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());
        m_asked.clear();
        QVERIFY(save());
        QVERIFY(m_asked.isEmpty());
    }

    // A proposal under review over the saved text is no edit of the user's: when another program
    // changes the file meanwhile, the editor keeps the review and the window says the file changed,
    // without telling of unsaved edits there are none of.
    void anOutsideChangeDuringAReviewClaimsNoUnsavedEdits()
    {
        const QByteArray disk = "sequenceDiagram\n  A->>B: saved before the review\n";
        const QString name = QStringLiteral("reviewed.msd");
        const QString path = file(name, disk);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(disk)));
        m_delegate->setRecentFiles(m_delegate->recentFiles() << path);
        ProposalReview review(AssistantServicesProvider::of(m_delegate), WebViewBinding{[this]() { return diagram(); }, {}});
        const QString proposed = QString::fromUtf8(disk) + QStringLiteral("  B->>A: proposed\n");
        QVERIFY(review.propose(FileUtilityRequest{{}, QStringLiteral("p"), {}, false}, path, proposed));
        QTRY_VERIFY_WITH_TIMEOUT(value(editor(), QStringLiteral("document.body.classList.contains('reviewing')")).toBool(), 30000);

        writeBytes(path, "sequenceDiagram\n  X->>Y: written by another program\n");
        QTRY_VERIFY_WITH_TIMEOUT(!m_notices.isEmpty(), 30000);
        const QString notice = m_notices.last().first;
        QVERIFY2(notice.contains(name) && notice.contains(QStringLiteral("changed on disk")), qPrintable(notice));
        QVERIFY2(!notice.contains(QStringLiteral("unsaved edits")), qPrintable(notice));
    }

    // The question is about the disk as it was when asked: when another program changes the
    // file again while it is open, Overwrite asks anew about that change instead of writing over
    // it; Cancel then keeps the second change on disk and the edits unsaved.
    void overwriteAsksAgainAfterASecondOutsideChange()
    {
        const QString path = file(QStringLiteral("twice.msd"), "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        type(QStringLiteral("  A->>B: mine\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        writeBytes(path, "sequenceDiagram\n  X->>Y: first outside change\n");
        const QByteArray second = "sequenceDiagram\n  X->>Y: second outside change, made during the question\n";
        m_whileAsked = [&path, &second] { writeBytes(path, second); };
        m_overwrite = true;
        // The first Overwrite leads to a second question; this one is answered Cancel.
        OverwritePrompt::setPresenter([this](const QString &asked, const QString &reason, QWidget *, OverwritePrompt::Completion done) {
            m_asked << QFileInfo(asked).fileName() + QStringLiteral(": ") + reason;
            if (const std::function<void()> meanwhile = std::exchange(m_whileAsked, {}))
                meanwhile();
            const bool answer = m_asked.size() == 1;
            QTimer::singleShot(0, [done, answer]() { done(answer); });
        });
        const auto restore = qScopeGuard([this] { answerQuestionsHere(); });
        QVERIFY(!save());
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(readBytes(path), second);
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(editorText().endsWith(QStringLiteral("  A->>B: mine\n")));
    }

    void everySaveRoadAsks_data()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("Ctrl+S") << Road::save;
        QTest::newRow("accepting a proposal") << Road::acceptProposal;
        QTest::newRow("Save As onto the known file") << Road::saveAsOntoIt;
    }
    void everySaveRoadAsks()
    {
        QFETCH(Road, road);
        const QString path = file(QStringLiteral("road-%1.msd").arg(int(road)), "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        type(QStringLiteral("  A->>B: mine\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        // Written by another program; the save asks whether or not the watch told already.
        writeBytes(path, "sequenceDiagram\n  X->>Y: theirs\n");
        QVERIFY(!save(road));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(readBytes(path), QByteArray("sequenceDiagram\n  X->>Y: theirs\n"));
    }

    // Another program writes the file while the save writes and syncs its new text (a slow
    // disk): the save compares once more right before it replaces the file, and asks. Cancel
    // keeps that program's text and the edits unsaved; Overwrite writes them.
    void aChangeMadeWhileTheSaveWritesIsAsked_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Overwrite") << true;
    }
    void aChangeMadeWhileTheSaveWritesIsAsked()
    {
        QFETCH(bool, overwrite);
        const QString path = file(QStringLiteral("slow-disk-%1.msd").arg(overwrite), "sequenceDiagram\n");
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        type(QStringLiteral("  A->>B: mine\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        const QByteArray theirs = "sequenceDiagram\n  X->>Y: written during the save\n";
        bool written = false;
        setAtomicWriteStepObserverForTesting([&](const char *step) {
            if (!written && qstrcmp(step, "synced") == 0) {
                written = true;
                writeBytes(path, theirs);
            }
        });
        const auto stopWatching = qScopeGuard([] { setAtomicWriteStepObserverForTesting({}); });
        m_overwrite = overwrite;
        QCOMPARE(save(), overwrite);
        QVERIFY(written);
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first().contains(QStringLiteral("changed on disk")), qPrintable(m_asked.first()));
        if (overwrite) {
            QCOMPARE(readBytes(path), QByteArray("sequenceDiagram\n  A->>B: mine\n"));
        } else {
            QCOMPARE(readBytes(path), theirs);
            QVERIFY(m_delegate->isCurrentDocumentModified());
            QVERIFY(editorText().endsWith(QStringLiteral("  A->>B: mine\n")));
        }
        // No temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Another program rewrites the file shown, without unsaved edits, into one the editor cannot
    // read: the window says so, the editor keeps the text last read, and a save asks.
    void anOutsideChangeIntoAnUnreadableFileIsTold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const auto utf16 = [](const QString &text, bool mark) {
            QStringEncoder encoder(QStringEncoder::Utf16LE,
                                   mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("UTF-16 with a byte-order mark")
            << utf16(QStringLiteral("sequenceDiagram\n  A->>B: hi\n"), true) << "UTF-16 text";
        QTest::newRow("UTF-16 Devanagari without a mark")
            << utf16(QStringLiteral("नमस्तेदुनियासंसार"), false) << "UTF-16 text";
        // Read byte by byte it would be Windows-1252, and a save would write UTF-8 over it.
        QTest::newRow("UTF-16 Japanese without a mark")
            << utf16(QStringLiteral("こんにちは、世界。シーケンス図を描きます。"), false) << "UTF-16 text";
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 17) << "binary file";
    }
    void anOutsideChangeIntoAnUnreadableFileIsTold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        static int round = 0;
        const QString name = QStringLiteral("unreadable-%1.msd").arg(++round);
        const QByteArray first = "sequenceDiagram\n  A->>B: as read\n";
        const QString path = file(name, first);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(first)));
        replaceAtomically(path, bytes);
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY2(m_notices.last().first.contains(QStringLiteral("“") + name + QStringLiteral("” changed on disk and can no "
                                                                                             "longer be read"))
                     && m_notices.last().first.contains(reason),
                 qPrintable(m_notices.last().first));
        QVERIFY(shows(QString::fromUtf8(first)));
        // Told once.
        QTest::qWait(CurrentFileWatcherSettle);
        QCOMPARE(m_notices.size(), 1);
        type(QStringLiteral("  A->>B: mine\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(!save());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(readBytes(path), bytes);
    }

    // The file shown moved or deleted by another program: the window says so once, with or
    // without unsaved edits, and the editor keeps the text.
    void theFileShownGoneFromTheDiskIsTold_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("deleted") << false << false;
        QTest::newRow("renamed, with unsaved edits") << true << true;
    }
    void theFileShownGoneFromTheDiskIsTold()
    {
        QFETCH(bool, edited);
        QFETCH(bool, renamed);
        const QString name = QStringLiteral("vanishing-%1.msd").arg(int(edited));
        const QByteArray first = "sequenceDiagram\n  A->>B: as read\n";
        const QString path = file(name, first);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(first)));
        QString text = QString::fromUtf8(first);
        if (edited) {
            type(QStringLiteral("  A->>B: mine\n"));
            QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
            text = editorText();
        }
        const auto goneNotices = [this, &name]() {
            return std::count_if(m_notices.cbegin(), m_notices.cend(), [&name](const auto &notice) {
                return notice.first.contains(QStringLiteral("“") + name + QStringLiteral("” is no longer on disk"));
            });
        };
        if (renamed)
            QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        else
            QVERIFY(QFile::remove(path));
        QTRY_COMPARE(goneNotices(), 1);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        QVERIFY(shows(text));
        // Told once, however often its folder changes meanwhile.
        file(QStringLiteral("neighbour-%1.msd").arg(int(edited)), "sequenceDiagram\n");
        QTest::qWait(CurrentFileWatcherSettle);
        QCOMPARE(goneNotices(), 1);
        if (edited) {
            m_delegate->markFileUnmodified(path);
            RecoveryFileManager::deleteRecoveryFile(path);
        }
    }

    void aRestoredCopyTellsWhenTheFileChangedAfterIt_data()
    {
        QTest::addColumn<bool>("copyKnowsItsBase");
        QTest::addColumn<bool>("changedAfterCopy");
        QTest::newRow("copy with its base, file changed since") << true << true;
        QTest::newRow("copy of an earlier version, file changed since") << false << true;
        QTest::newRow("copy with its base, file unchanged") << true << false;
    }
    void aRestoredCopyTellsWhenTheFileChangedAfterIt()
    {
        QFETCH(bool, copyKnowsItsBase);
        QFETCH(bool, changedAfterCopy);
        const QString name = QStringLiteral("restored-%1-%2.msd").arg(int(copyKnowsItsBase)).arg(int(changedAfterCopy));
        const QString path = file(name, "sequenceDiagram\n  A->>B: saved\n");
        // A run that read the file and wrote a copy of unsaved text, then crashed.
        KnownDiskStates::recordCurrent(path);
        if (!copyKnowsItsBase)
            KnownDiskStates::forget(path);
        const QString unsaved = QStringLiteral("sequenceDiagram\n  A->>B: saved\n  A->>B: unsaved\n");
        RecoveryFileManager::saveRecoveryVersion(path, unsaved);
        KnownDiskStates::forget(path);
        if (changedAfterCopy) {
            QTest::qWait(20); // a later time than the copy's
            writeBytes(path, "sequenceDiagram\n  X->>Y: changed after the copy\n");
        }
        m_delegate->markFileModified(path); // as the start marks a file whose copy holds unsaved text

        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(unsaved));
        QTRY_VERIFY(!m_notices.isEmpty());
        QCOMPARE(m_notices.last().first.contains(QStringLiteral("changed on disk")), changedAfterCopy);
        QVERIFY(m_notices.last().first.contains(name));

        const QByteArray before = readBytes(path);
        QCOMPARE(save(), !changedAfterCopy);
        QCOMPARE(m_asked.size(), changedAfterCopy ? 1 : 0);
        if (changedAfterCopy)
            QCOMPARE(readBytes(path), before);
        else
            QCOMPARE(QString::fromUtf8(readBytes(path)), unsaved);
    }

    // A run wrote a copy of unsaved text, then was killed while its save rewrote the file in
    // place (a folder that takes no new files): half the new text, then the old text's rest.
    // The start puts the old text back and says so; the unsaved text is restored, and nothing
    // blames another program for a change the killed save made.
    void aSaveCutOffIsUndoneAndItsTextRestored()
    {
        const QString folder = m_dir.filePath(QStringLiteral("takes-no-new-files"));
        QByteArray saved = "sequenceDiagram\n";
        for (int i = 0; i < 300; ++i)
            saved += "  A->>B: saved line " + QByteArray::number(i) + "\n";
        const QString path = file(QStringLiteral("takes-no-new-files/lit.msd"), saved);
        KnownDiskStates::recordCurrent(path);
        const QString unsaved = QStringLiteral("sequenceDiagram\n  A->>B: the text being saved\n");
        QVERIFY(RecoveryFileManager::saveRecoveryVersion(path, unsaved));
        KnownDiskStates::forget(path);
        const QString text = file(QStringLiteral("text-being-saved"), unsaved.toUtf8());
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QProcess writer;
        writer.start(QStringLiteral(ORVINTA_KILLEDWRITE),
                     {QStringLiteral("truncating"), path, text, QCoreApplication::organizationName(),
                      QCoreApplication::applicationName()});
        const bool ended = writer.waitForFinished(120000);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(ended);
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit, writer.readAllStandardError().constData());
        QVERIFY(readBytes(path).startsWith(unsaved.toUtf8()));

        // The next start.
        const QStringList said = UnfinishedWrites::settle();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("“lit.msd”")) && said.first().contains(QStringLiteral("put back")),
                 qPrintable(said.first()));
        QCOMPARE(readBytes(path), saved);
        m_delegate->markFileModified(path); // as the start marks a file whose copy holds unsaved text
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(unsaved));
        QTRY_VERIFY(!m_notices.isEmpty());
        for (const auto &notice : std::as_const(m_notices))
            QVERIFY2(!notice.first.contains(QStringLiteral("changed on disk")), qPrintable(notice.first));
        QVERIFY2(m_notices.last().first.contains(QStringLiteral("were restored")), qPrintable(m_notices.last().first));
        QVERIFY(save());
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(QString::fromUtf8(readBytes(path)), unsaved);
    }

    void steadyTypingIsInARecoveryCopyWithinSeconds()
    {
        const QByteArray disk = "sequenceDiagram\n";
        const QString path = file(QStringLiteral("steady.msd"), disk);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(disk)));

        // A key about every 300 ms, never a pause of 3 s: a copy is written while typing goes on.
        QString typed = QString::fromUtf8(disk);
        QElapsedTimer clock;
        clock.start();
        QString copyText;
        for (int line = 0; clock.elapsed() < 120000; ++line) {
            const QString text = QStringLiteral("  A->>B: line %1\n").arg(line);
            type(text);
            typed += text;
            QTest::qWait(300);
            if (const QString copy = RecoveryFileManager::recoveryFileMap().value(path); QFileInfo(copy).isFile()) {
                copyText = QString::fromUtf8(readBytes(copy));
                if (copyText.size() > disk.size())
                    break;
            }
        }
        QVERIFY2(clock.elapsed() < 120000, "no recovery copy while typing went on");
        QVERIFY2(typed.startsWith(copyText) && copyText.size() > disk.size(), qPrintable(copyText));
        QCOMPARE(readBytes(path), disk);
    }

    void undoingBackToTheSavedTextLeavesNothingToRecover()
    {
        const QByteArray disk = "sequenceDiagram\n  A->>B: saved\n";
        const QString path = file(QStringLiteral("undone.msd"), disk);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(disk)));
        type(QStringLiteral("  A->>B: typed\n"));
        type(QStringLiteral("  A->>B: typed again\n"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(RecoveryFileManager::recoveryFileMap().value(path)).isFile(), 30000);
        QVERIFY(m_delegate->isCurrentDocumentModified());

        for (int i = 0; i < 10 && editorText() != QString::fromUtf8(disk); ++i)
            evaluate(editor(), QStringLiteral("window.codeEditor.trigger('source', 'undo'); true"));
        QCOMPARE(editorText(), QString::fromUtf8(disk));
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());
        QTRY_VERIFY(!RecoveryFileManager::recoveryFileMap().contains(path));
        QVERIFY(!QFileInfo::exists(*RecoveryFileManager::recoveryFileName(path)));
        QTRY_VERIFY(!FileModificationTracker::getStoredContents(path).updated);
        QVERIFY(!FileModificationTracker::getStoredContents(path).recovery);
        // No delayed write brings the undone text back.
        QTest::qWait(AppDelegate::debounceDelayMs + 500);
        QVERIFY(!QFileInfo::exists(*RecoveryFileManager::recoveryFileName(path)));

        // Typing again makes a copy again.
        type(QStringLiteral("  A->>B: new\n"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(RecoveryFileManager::recoveryFileMap().value(path)).isFile(), 30000);
    }

    // A clean file whose path another program turned into a link to another file shows that
    // file, quietly, like any outside change, and nothing unsaved is claimed. That file is not
    // the one the user opened there: a save asks first, naming where the path leads now.
    void aCleanFileReplacedByALinkFollowsItsTarget()
    {
        const QByteArray own = "sequenceDiagram\n  A->>B: own text\n";
        const QByteArray theirs = "sequenceDiagram\n  X->>Y: the link's target\n";
        const QString path = file(QStringLiteral("becomes-link.msd"), own);
        const QString target = file(QStringLiteral("the-target.msd"), theirs);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(QString::fromUtf8(own)));

        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(target, path));
        QVERIFY(shows(QString::fromUtf8(theirs)));
        QVERIFY(!m_delegate->isCurrentDocumentModified());
        QTest::qWait(CurrentFileWatcherSettle);
        QVERIFY2(m_notices.isEmpty(), qPrintable(m_notices.value(0).first));
        QVERIFY(!titleMarked());

        type(QStringLiteral("  X->>Y: mine\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(!save());
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first().contains(QStringLiteral("now leads to")) && m_asked.first().contains(QStringLiteral("the-target.msd")),
                 qPrintable(m_asked.first()));
        QCOMPARE(readBytes(target), theirs);
        m_overwrite = true;
        QVERIFY(save());
        QCOMPARE(readBytes(target), theirs + "  X->>Y: mine\n");
    }

    // Rows s.msd and u.msd, opened by the user, are synced; another program replaces s.msd by a
    // link to a private diary. A pass leaves it out. Whichever road then writes s.msd (its row
    // opened again and saved with or without edits, edits made before the change, an accepted
    // change, Save As onto it), the save first asks, naming where it leads; written through the
    // link once the user agrees, the diary still is no file chosen there: no save, pass or sign-in
    // of another account uploads it, as the fake server's log shows.
    void aRowLeadingElsewhereNeverBecomesTheFileChosenThere_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<bool>("openedAfter"); // its row opened again after the change
        QTest::addColumn<bool>("edits");
        QTest::newRow("Ctrl+S of its row, no edits") << Road::save << true << false;
        QTest::newRow("Ctrl+S of its row, edited") << Road::save << true << true;
        QTest::newRow("Ctrl+S of text edited before the change") << Road::save << false << true;
        QTest::newRow("accepting a proposal") << Road::acceptProposal << true << true;
        QTest::newRow("Save As onto it") << Road::saveAsOntoIt << true << false;
    }
    void aRowLeadingElsewhereNeverBecomesTheFileChosenThere()
    {
        QFETCH(Road, road);
        QFETCH(bool, openedAfter);
        QFETCH(bool, edits);
        static int round = 0;
        const QString folder = QStringLiteral("rows-%1/").arg(++round);
        const QByteArray own = "sequenceDiagram\n  A->>B: shared\n";
        const QString s = file(folder + QStringLiteral("s.msd"), own);
        const QString u = file(folder + QStringLiteral("u.msd"), "sequenceDiagram\n  A->>B: u\n");
        const QString diary = file(QStringLiteral("private-%1/diary.txt").arg(round), "DIARY secret text\n");

        FakeHttpServer server;
        QVERIFY(server.start());
        FakeFileStore store(&server);
        QString token = QStringLiteral("tok");
        QStringList lines;
        auto *sync = new CloudSyncManager(
            server.baseUrl(), [&token](TokenReply reply) { reply(token, QString()); }, [] { return true; },
            [s, u] { return QStringList{s, u}; }, m_delegate);
        sync->writeLine = [&lines](const QString &line) { lines << line; };
        sync->knowsFile = [](const QString &) { return true; };
        QStringList problems;
        connect(sync, &CloudSyncManager::syncProblem, this, [&problems](const QString &problem) { problems << problem; });
        CloudSyncManager::setShared(sync);
        const auto unshare = qScopeGuard([sync] {
            CloudSyncManager::setShared(nullptr);
            delete sync;
            Preferences::standard().remove(CloudSyncManager::filesCloudSyncKey);
        });
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        // What an earlier row's server was told is no concern of this one's.
        for (const QString &key : {CloudSyncManager::nameHoldersKey, CloudSyncManager::sentDigestsKey,
                                   CloudSyncManager::createsInDoubtKey})
            Preferences::standard().remove(key);
        const auto pass = [sync]() {
            sync->startSync();
            QTRY_VERIFY(!sync->isSyncing());
        };
        const QString leftOut = QStringLiteral("Not uploading ") + s + QStringLiteral(": it no longer leads to the file chosen there");

        QVERIFY(m_delegate->openDocumentAtPath(u));
        QVERIFY(m_delegate->openDocumentAtPath(s));
        QVERIFY(shows(QString::fromUtf8(own)));
        pass();
        QTRY_COMPARE(store.files.size(), 2);
        if (!openedAfter && edits) {
            type(QStringLiteral("  A->>B: mine\n"));
            QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        }
        QVERIFY(QFile::remove(s));
        QVERIFY(QFile::link(diary, s));
        lines.clear();
        pass();
        QVERIFY2(lines.contains(leftOut), qPrintable(lines.join('\n')));

        if (openedAfter) {
            // Opening the row asks first (see openingARowLeadingElsewhereAsksFirst); opened.
            QVERIFY(m_delegate->openDocumentAtPath(u));
            m_overwrite = true;
            QVERIFY(!m_delegate->openDocumentAtPath(s));
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(s));
            QCOMPARE(m_asked.size(), 1);
            m_asked.clear();
            m_overwrite = false;
            QVERIFY(shows(QStringLiteral("DIARY secret text\n")));
            if (edits) {
                type(QStringLiteral("more\n"));
                QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
            }
        }
        // Asked first, naming where it leads; Cancel writes nothing.
        QVERIFY(!save(road));
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first().startsWith(QStringLiteral("s.msd: ")) && m_asked.first().contains(QStringLiteral("/private-%1/diary.txt").arg(round)),
                 qPrintable(m_asked.first()));
        QCOMPARE(readBytes(diary), QByteArray("DIARY secret text\n"));
        // Overwrite writes through the link, and nothing more.
        m_overwrite = true;
        QVERIFY(save(road));
        QCOMPARE(readBytes(diary) != QByteArray("DIARY secret text\n"), edits);
        QVERIFY(QFileInfo(s).isSymLink());
        QVERIFY(!ChosenFiles::isChosen(s, *FileIdentity::of(s)));
        const QString notSent = QStringLiteral("“s.msd” was saved but not uploaded: it no longer leads to the file chosen there.");
        QTRY_VERIFY2(problems.contains(notSent), qPrintable(problems.join('\n')));

        lines.clear();
        pass();
        QVERIFY2(lines.contains(leftOut), qPrintable(lines.join('\n')));
        // Another account signs in: its first pass leaves the row out too.
        token = QStringLiteral("tok-other");
        lines.clear();
        sync->signedInChanged(true);
        QTRY_VERIFY(!sync->isSyncing());
        QVERIFY2(lines.contains(leftOut), qPrintable(lines.join('\n')));

        // The server was sent the two rows' first texts, and nothing else.
        for (const auto &request : server.received())
            QVERIFY2(request.method != "PUT" && !request.body.contains("DIARY") && !request.body.contains("more")
                         && !request.body.contains("mine"),
                     qPrintable(QString::fromLatin1(request.method) + QLatin1Char(' ') + QString::fromUtf8(request.body)));
        QCOMPARE(store.requestCount("POST", QStringLiteral("/api/files")), 2);
        QCOMPARE(store.fileNamed(QStringLiteral("s"))->content, QString::fromUtf8(own));
    }

    // A row another program re-pointed to a private file, clicked: before anything changes, the
    // question a save through it asks comes, naming where it leads. Cancel keeps the file shown
    // before, with its unsaved text, and its row selected; Open shows what the row leads to, and
    // a save of that still asks. A row that leads to the file chosen there, and the same row
    // chosen by the user in the Open panel, open without a word.
    void openingARowLeadingElsewhereAsksFirst()
    {
        const QString mineText = QStringLiteral("sequenceDiagram\n  A->>B: mine\n");
        const QString unsaved = mineText + QStringLiteral("  A->>B: unsaved\n");
        const QString mine = file(QStringLiteral("opened/mine.msd"), mineText.toUtf8());
        const QString s = file(QStringLiteral("opened/s.msd"), "sequenceDiagram\n  A->>B: shared\n");
        const QString diary = file(QStringLiteral("opened-private/diary.txt"), "DIARY secret text\n");
        QVERIFY(m_delegate->openDocumentAtPath(s));
        QVERIFY(m_delegate->openDocumentAtPath(mine));
        QVERIFY(shows(mineText));
        type(QStringLiteral("  A->>B: unsaved\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(QFile::remove(s));
        QVERIFY(QFile::link(diary, s));
        FileListView *list = m_window->fileList();
        QTRY_VERIFY(list->visibleFilePaths().contains(s));
        QTRY_COMPARE(list->selectedFilePath(), std::optional<QString>(mine));

        // Cancel: nothing changes.
        list->setSelectedFilePath(s);
        QTRY_COMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first() == QStringLiteral("s.msd: “s.msd” now leads to “") + QFileInfo(diary).canonicalFilePath()
                                        + QStringLiteral("”, another file than the one chosen there."),
                 qPrintable(m_asked.first()));
        QTRY_COMPARE(list->selectedFilePath(), std::optional<QString>(mine));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(mine));
        QVERIFY(shows(unsaved));
        QVERIFY(m_delegate->isCurrentDocumentModified());

        // Open: the row shows what it leads to; the file left keeps its unsaved text.
        m_asked.clear();
        m_overwrite = true;
        list->setSelectedFilePath(s);
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(s));
        QCOMPARE(m_asked.size(), 1);
        QVERIFY(shows(QStringLiteral("DIARY secret text\n")));
        QTRY_COMPARE(list->selectedFilePath(), std::optional<QString>(s));
        QVERIFY(m_delegate->hasUnsavedText(mine));
        // A save of it still asks.
        m_asked.clear();
        m_overwrite = false;
        type(QStringLiteral("more\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(!save());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(readBytes(diary), QByteArray("DIARY secret text\n"));

        // The row of the file chosen there opens unasked, with its unsaved text.
        m_asked.clear();
        list->setSelectedFilePath(mine);
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(mine));
        QVERIFY(shows(unsaved));
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join('\n')));

        // Chosen in the Open panel, what the row leads to is the user's choice there.
        OpenPanelHelper::setPresenter([s](const OpenPanelHelper::OpenPanelConfig &, QWidget *, OpenPanelHelper::Completion done) {
            QTimer::singleShot(0, [done, s]() { done(s); });
        });
        const auto restorePanel = qScopeGuard([] { OpenPanelHelper::setPresenter({}); });
        m_delegate->openFile();
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(s));
        QVERIFY2(m_asked.isEmpty(), qPrintable(m_asked.join('\n')));
    }

    // After a crash the file opens with its recovery copy; once saved, edits undone back to the
    // saved text leave no mark, in the title or anywhere.
    void editsUndoneAfterSavingARestoredCopyLeaveNoMark()
    {
        const QString path = file(QStringLiteral("restored-then-saved.msd"), "sequenceDiagram\n  A->>B: saved\n");
        const QString unsaved = QStringLiteral("sequenceDiagram\n  A->>B: saved\n  A->>B: from the crash\n");
        KnownDiskStates::recordCurrent(path);
        RecoveryFileManager::saveRecoveryVersion(path, unsaved);
        KnownDiskStates::forget(path);
        m_delegate->markFileModified(path); // as the start marks a file whose copy holds unsaved text
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QVERIFY(shows(unsaved));
        QVERIFY(save());
        QCOMPARE(QString::fromUtf8(readBytes(path)), unsaved);
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());

        for (const QString key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            type(key);
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QTRY_VERIFY(titleMarked());
        for (int i = 0; i < 10 && editorText() != unsaved; ++i)
            undo();
        QCOMPARE(editorText(), unsaved);
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());
        // The page itself reports the text as unmodified, so no late message of it sets the
        // mark again.
        QVERIFY(value(editor(), QStringLiteral("window.editorPage.isModified === false")).toBool());
        QTest::qWait(500);
        QVERIFY(!m_delegate->isCurrentDocumentModified());
        QVERIFY(!titleMarked());
    }

    // A file with a byte-order mark and both kinds of line end: undoing back to it leaves
    // nothing modified, and a save writes the mark and every untouched line's end as read. A
    // U+FEFF after the mark is the text's first character: it opens unmodified, with no review,
    // and stays.
    void aSaveKeepsTheBytesTheUserDidNotTouch_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("U+FEFF after the mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF");
    }
    void aSaveKeepsTheBytesTheUserDidNotTouch()
    {
        QFETCH(QByteArray, mark);
        const QByteArray disk = mark + "sequenceDiagram\r\n  A->>B: one\n  A->>B: two\r\n  A->>B: three\n  A->>B: four\r\n";
        const QString path = file(QStringLiteral("bom-and-mixed-ends-%1.msd").arg(mark.size()), disk);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QTRY_VERIFY(editorText().contains(QStringLiteral("four")));
        // (A string handed back by the page loses a first U+FEFF on its way: it is asked for here.)
        QCOMPARE(value(editor(), QStringLiteral("window.codeEditor.getValue().charCodeAt(0) === 0xfeff")).toBool(),
                 mark.size() > 3);
        QVERIFY(!value(editor(), QStringLiteral("window.editorPage.diffVisible")).toBool());
        QVERIFY(!m_delegate->isCurrentDocumentModified());

        replaceLine(3, QStringLiteral("  A->>B: TWO"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        undo();
        QTRY_VERIFY(!editorText().contains(QStringLiteral("TWO")));
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());

        replaceLine(3, QStringLiteral("  A->>B: TWO"));
        type(QStringLiteral("  A->>B: five\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(save());
        QCOMPARE(readBytes(path),
                 mark + "sequenceDiagram\r\n  A->>B: one\n  A->>B: TWO\r\n  A->>B: three\n  A->>B: four\r\n  A->>B: five\r\n");
        // Our own save is no outside change, and the next save has nothing to ask.
        QTest::qWait(CurrentFileWatcherSettle);
        QVERIFY(m_notices.isEmpty());
        QVERIFY(save());
        QVERIFY(m_asked.isEmpty());
    }

    // Export As ▸ .msd onto the current file with unsaved edits: the file then holds the
    // editor's text, so that is a save of it (in the file's own form), not a change on disk.
    void exportingTheTextOntoItsOwnFileSavesIt()
    {
        const QString path = file(QStringLiteral("exported-onto.msd"), "\xEF\xBB\xBFsequenceDiagram\r\n  A->>B: one\r\n");
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QTRY_VERIFY(editorText().contains(QStringLiteral("one")));
        type(QStringLiteral("  A->>B: two"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        m_saveAsAnswer = path;
        m_delegate->exportCurrentFile(QStringLiteral("msd"));
        QTRY_COMPARE(readBytes(path), QByteArray("\xEF\xBB\xBFsequenceDiagram\r\n  A->>B: one\r\n  A->>B: two"));
        m_saveAsAnswer.reset();
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());
        QVERIFY(!titleMarked());
        QVERIFY(save());
        QVERIFY(m_asked.isEmpty());
        for (const auto &notice : std::as_const(m_notices))
            QVERIFY2(!notice.first.contains(QStringLiteral("changed on disk")), qPrintable(notice.first));
    }

    // A file holding U+2028 and U+2029: no dialog offers to remove them, and a save writes them
    // back as they were, with only the typed text added.
    void lineAndParagraphSeparatorsStayAsTheyAre()
    {
        DialogCatcher dialogs;
        qApp->installEventFilter(&dialogs);
        const auto stopCatching = qScopeGuard([&dialogs]() { qApp->removeEventFilter(&dialogs); });
        const QByteArray disk = "sequenceDiagram\n  A->>B: one\xE2\x80\xA8two\n  B->>A: three\xE2\x80\xA9\n";
        const QString path = file(QStringLiteral("separators.msd"), disk);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        QTRY_VERIFY(editorText().contains(QStringLiteral("three")));
        type(QStringLiteral("  A->>B: four\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        QVERIFY(save());
        QCOMPARE(readBytes(path), disk + "  A->>B: four\n");
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(QLatin1Char('\n'))));
    }

private:
    static constexpr int CurrentFileWatcherSettle = 600;
};

ORVINTA_WEBENGINE_TEST_MAIN(TestOutsideChanges)
#include "tst_outsidechanges.moc"
