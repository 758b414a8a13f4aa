// Opening, switching and saving files in the real main window with its editor and diagram pages:
// a file becomes current only once its text is shown, unsaved text is never lost on a switch,
// failures are shown in the window, and the title names the file.
#include "UntitledAnswer.h"
#include "AppWindowSuite.h"
#include "StdoutCapture.h"
#include "AnswerQuestion.h"
#include "TinyDisk.h"
#include "app/QuitGuard.h"

#include "documents/FileModificationTracker.h"
#include "documents/OverwritePrompt.h"
#include "documents/RecoveryFileManager.h"
#include "documents/SavePanelHelper.h"
#include "webbridge/LocalHTMLWebView.h"
#include "webbridge/LocalWebPage.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/ToastView.h"
#include "platform/Preferences.h"
#include "sidebar/VirtualFolderManager.h"

#include <QDialog>
#include <algorithm>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QWebEnginePage>
#include <csignal>
#include <QScopeGuard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

using PageTest::evaluate;
using PageTest::value;
using PageTest::waitFor;

using TestFiles::writeBytes;
using TestFiles::readBytes;

namespace {

enum class Road { handOver, openRecently, direct };

} // namespace

Q_DECLARE_METATYPE(Road)

class TestCurrentFile : public AppWindowSuite
{
    Q_OBJECT

    // Appends text at the end as typing does: the page reports the edit to the native side.
    void type(const QString &text) { PageTest::typeAtEnd(editor(), text); }

    void open(const QString &path, Road road = Road::direct)
    {
        switch (road) {
        case Road::handOver: m_delegate->readFileFromURL(QUrl::fromLocalFile(path)); break;
        case Road::openRecently: m_delegate->openRecentFile(path); break;
        case Road::direct: m_delegate->openDocumentAtPath(path); break;
        }
    }

    // Waits until the editor shows the text (the page applies loads in order).
    bool shows(const QString &text) { return PageTest::editorShows(editor(), text); }


    void saveAndWait()
    {
        m_delegate->setShowSaveSuccessToast(false);
        const qsizetype notices = m_notices.size();
        // The toast goes away by itself: a busy machine may not look while it shows. The watch
        // ends with this function, however it ends.
        bool toastShown = false;
        QObject watch;
        connect(m_delegate, &AppDelegate::toastsChanged, &watch,
                [&]() { toastShown = toastShown || m_delegate->showSaveSuccessToast(); });
        m_delegate->saveCurrentFile();
        QTRY_VERIFY2_WITH_TIMEOUT(toastShown || m_notices.size() > notices, "the save said neither Saved nor why it failed", 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(openWindow());
    }
    void cleanupTestCase() { closeWindow(); }
    void init() { m_notices.clear(); }

    void aFileThatCannotBeReadChangesNothing_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        for (auto [road, label] : {std::pair{Road::handOver, "hand-over"}, std::pair{Road::openRecently, "open recently"}}) {
            QTest::addRow("%s: binary", label) << road << "binary.msd" << "binary" << "binary";
            QTest::addRow("%s: missing", label) << road << "gone.msd" << "missing" << "no such file";
            QTest::addRow("%s: folder named x.msd", label) << road << "x.msd" << "folder" << "folder";
            QTest::addRow("%s: pipe", label) << road << "pipe.msd" << "fifo" << "pipe";
            QTest::addRow("%s: over 20 MB", label) << road << "huge.msd" << "huge" << "too large (21";
        }
        QTest::addRow("device") << Road::handOver << "/dev/zero" << "device" << "special file";
    }
    void aFileThatCannotBeReadChangesNothing()
    {
        QFETCH(Road, road);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QByteArray aText = "sequenceDiagram\n  A->>B: the text of a\n";
        const QString a = file(QStringLiteral("a-%1-%2.msd").arg(kind).arg(int(road)), aText);
        open(a);
        QVERIFY(shows(QString::fromUtf8(aText)));

        QString bad = name.startsWith('/') ? name : m_dir.filePath(name);
        QByteArray badBytes;
        if (kind == QLatin1String("binary"))
            writeBytes(bad, badBytes = QByteArray("PK\x03\x04\0\0binary\0data", 18));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(bad));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(bad).constData(), 0600) == 0 || errno == EEXIST);
        else if (kind == QLatin1String("huge")) {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(21 * 1000 * 1000));
        }
        const QStringList recentBefore = m_delegate->recentFiles();

        open(bad, road);
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY2(m_notices.last().second, "shown as a failure");
        QVERIFY2(m_notices.last().first.contains(QFileInfo(bad).fileName()) && m_notices.last().first.contains(reason),
                 qPrintable(m_notices.last().first));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        QVERIFY(!m_delegate->recentFiles().contains(bad));
        QCOMPARE(m_delegate->recentFiles(), recentBefore);

        // Ctrl+S now writes a's text into a, and nothing into the refused file.
        type(QStringLiteral("  B->>A: more\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        saveAndWait();
        QCOMPARE(readBytes(a), aText + "  B->>A: more\n");
        if (kind == QLatin1String("binary"))
            QCOMPARE(readBytes(bad), badBytes);
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFileInfo::exists(bad));
        if (kind == QLatin1String("fifo")) {
            struct stat info{};
            QVERIFY(::stat(QFile::encodeName(bad).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        }
    }

    // A key typed just before another file opens reaches this side after the switch. Its text
    // belongs to the file it was typed in, never to the file opened; the same for the untitled
    // document.
    void anEditOnItsWayStaysWithItsDocument_data()
    {
        QTest::addColumn<bool>("fromUntitled");
        QTest::newRow("file") << false;
        QTest::newRow("untitled document") << true;
    }
    void anEditOnItsWayStaysWithItsDocument()
    {
        QFETCH(bool, fromUntitled);
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: left with a key on its way\n");
        const QByteArray bText = "sequenceDiagram\n  B->>A: opened meanwhile\n";
        const QString a = file(QStringLiteral("on-its-way-a.msd"), aText.toUtf8());
        const QString b = file(QStringLiteral("on-its-way-b-%1.msd").arg(int(fromUntitled)), bText);
        if (fromUntitled) {
            // As at a start without a current file: the untitled document's copy is shown.
            QVERIFY(RecoveryFileManager::saveUntitledCopy(aText));
            m_delegate->setCurrentFilePath(std::nullopt);
            QVERIFY(m_delegate->restoreUntitledDocument());
        } else {
            open(a);
        }
        QVERIFY(shows(aText));
        const QString typed = aText + QStringLiteral("  B->>A: the last key\n");

        editor()->evaluateJavaScript(PageTest::typeAtEndScript(QStringLiteral("  B->>A: the last key\n")));
        if (fromUntitled) {
            // A file opened over the untitled text asks first; after Cancel the text, with the
            // key, stays shown; after Don't Save it goes as the file opens.
            UntitledAnswer answer(UntitledTextPrompt::Answer::cancel);
            QVERIFY(!m_delegate->openDocumentAtPath(b));
            QCOMPARE(answer.asked, QStringList{b});
            QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(typed));
            QVERIFY(shows(typed));
            QTRY_COMPARE(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(typed));
            answer.answer = UntitledTextPrompt::Answer::dontSave;
            QVERIFY(m_delegate->openDocumentAtPath(b));
            QCOMPARE(m_delegate->untitledText(), std::nullopt);
            QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
        } else {
            QVERIFY(m_delegate->openDocumentAtPath(b));
        }
        QVERIFY(shows(QString::fromUtf8(bText)));
        // The key has arrived, with the document it was typed into.
        if (!fromUntitled)
            QTRY_COMPARE(m_delegate->latestEditorText(a), std::optional<QString>(typed));
        QVERIFY(!m_delegate->modifiedFiles().contains(b));
        QCOMPARE(m_delegate->latestEditorText(b).value_or(QString::fromUtf8(bText)), QString::fromUtf8(bText));
        saveAndWait();
        QCOMPARE(readBytes(b), bText);
        if (fromUntitled) {
            QCOMPARE(m_delegate->untitledText(), std::nullopt);
            QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
        } else {
            QCOMPARE(m_delegate->latestEditorText(a), std::optional<QString>(typed));
            open(a);
            QVERIFY(shows(typed));
            QCOMPARE(readBytes(a), aText.toUtf8());
        }
    }

    void latinOneTextOpensAndIsSavedAsUtf8()
    {
        const QString path = file(QStringLiteral("latin.msd"), QByteArray("sequenceDiagram\n  A->>B: caf\xe9 cr\xe8me\n"));
        open(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  A->>B: café crème\n")));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY(m_notices.last().first.contains(QStringLiteral("latin.msd")));
        QVERIFY(m_notices.last().first.contains(QStringLiteral("Latin-1")));
        QVERIFY(m_notices.last().first.contains(QStringLiteral("UTF-8")));
        // The window keeps it until it is clicked, also while other notices come and go.
        auto *toast = m_window->findChild<ToastView *>(QStringLiteral("toast"));
        QVERIFY(toast);
        const auto shownNotice = [toast]() { return toast->currentNotice().value_or(ToastView::Notice{}); };
        // Notices of earlier cases may still show for their few seconds first, and on a busy
        // machine many may wait their turn: they are clicked away rather than waited out.
        for (int i = 0; i < 100 && toast->currentNotice() && !shownNotice().title.contains(QStringLiteral("Latin-1")); ++i)
            QTest::mouseClick(toast, Qt::LeftButton);
        QVERIFY2(shownNotice().title.contains(QStringLiteral("Latin-1")), qPrintable(shownNotice().title));
        QCOMPARE(shownNotice().durationMs, 0);
        QCOMPARE(shownNotice().subtitle, ToastView::dismissHint);
        m_delegate->showNotice(QStringLiteral("Another notice"));
        QCOMPARE(shownNotice().title, QStringLiteral("Another notice"));
        QTest::mouseClick(toast, Qt::LeftButton);
        QVERIFY(shownNotice().title.contains(QStringLiteral("Latin-1")));
        QTest::mouseClick(toast, Qt::LeftButton);
        // Dismissed. (A message an earlier case's "Saved" pushed aside may come back now.)
        QVERIFY(!shownNotice().title.contains(QStringLiteral("Latin-1")));
        saveAndWait();
        QCOMPARE(readBytes(path), QStringLiteral("sequenceDiagram\n  A->>B: café crème\n").toUtf8());
    }

    // A navigation the editor page refuses leaves it as it was: the next file handed over is
    // shown and a save writes that file's own text. Should the editor hold another document's
    // text all the same, a save writes nothing and says so.
    void aRefusedNavigationLeavesTheEditorWorking()
    {
        const QByteArray aText = "sequenceDiagram\n  A->>B: first\n";
        const QByteArray bText = "sequenceDiagram\n  B->>A: second\n";
        const QString a = file(QStringLiteral("nav-a.msd"), aText);
        const QString b = file(QStringLiteral("nav-b.msd"), bText);
        open(a, Road::handOver);
        QVERIFY(shows(QString::fromUtf8(aText)));

        auto *guard = qobject_cast<LocalWebPage *>(editor()->page());
        QVERIFY(guard);
        // The page stays with the window after this test: what it hands outside goes into a
        // list it shares.
        const auto outside = std::make_shared<QList<QUrl>>();
        guard->setOpenOutside([outside](const QUrl &url) { *outside << url; });
        QSignalSpy refused(guard, &LocalWebPage::navigationRefused);
        QSignalSpy finished(editor(), &QWebEngineView::loadFinished);
        QVERIFY(evaluate(editor(), QStringLiteral("location.href = 'http://127.0.0.1:9/?doc=1'; true")).ok);
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 30000);
        finished.wait(2000);
        QTRY_VERIFY(editor()->isPageLoaded());
        QVERIFY(outside->isEmpty());

        open(b, Road::handOver);
        QVERIFY(shows(QString::fromUtf8(bText)));
        QTRY_VERIFY(m_window->windowTitle().startsWith(QStringLiteral("nav-b.msd")));
        type(QStringLiteral("  B->>A: typed\n"));
        const QString typed = QString::fromUtf8(bText) + QStringLiteral("  B->>A: typed\n");
        QTRY_COMPARE(m_delegate->latestEditorText(b), std::optional<QString>(typed));
        saveAndWait();
        QCOMPARE(QString::fromUtf8(readBytes(b)), typed);
        QCOMPARE(readBytes(a), aText);

        // The page holds an earlier document's session: the save is refused, the file untouched.
        const int session = m_delegate->currentFileKeeper()->currentEditorSession();
        type(QStringLiteral("  B->>A: more\n"));
        QTRY_COMPARE(m_delegate->latestEditorText(b), std::optional<QString>(typed + QStringLiteral("  B->>A: more\n")));
        QVERIFY(evaluate(editor(), QStringLiteral("window.setEditorSession(%1); true").arg(session - 1)).ok);
        m_notices.clear();
        saveAndWait();
        QCOMPARE(QString::fromUtf8(readBytes(b)), typed);
        QVERIFY(!m_notices.isEmpty() && m_notices.last().second);
        QVERIFY(m_notices.last().first.contains(QLatin1String("nav-b.msd")));

        QVERIFY(evaluate(editor(), QStringLiteral("window.setEditorSession(%1); true").arg(session)).ok);
        saveAndWait();
        QCOMPARE(QString::fromUtf8(readBytes(b)), typed + QStringLiteral("  B->>A: more\n"));
        guard->setOpenOutside({});
    }

    // The file current at the last quit is read when the editor page asks for it at a start:
    // a Latin-1 file says so there too, until dismissed.
    void latinOneCurrentFileAtAStartIsTold()
    {
        const QString path = file(QStringLiteral("latin-at-start.msd"), QByteArray("sequenceDiagram\n  A->>B: na\xefve\n"));
        m_delegate->setCurrentFilePath(path);
        m_notices.clear();
        m_delegate->showCurrentFileInEditor();
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  A->>B: na\u00efve\n")));
        auto *toast = m_window->findChild<ToastView *>(QStringLiteral("toast"));
        QVERIFY(toast);
        // Notices of earlier tests still queued before it each show for their time.
        QTRY_VERIFY2_WITH_TIMEOUT(toast->currentNotice() && toast->currentNotice()->title.contains(QStringLiteral("latin-at-start.msd")),
                                  qPrintable(QStringLiteral("the notice about latin-at-start.msd; the toast shows: ")
                                             + (toast->currentNotice() ? toast->currentNotice()->title : QStringLiteral("nothing"))),
                                  60000);
        QVERIFY(toast->currentNotice()->title.contains(QStringLiteral("UTF-8")));
        QCOMPARE(toast->currentNotice()->durationMs, 0);
        QTest::mouseClick(toast, Qt::LeftButton);
    }

    void switchingBackShowsTheLatestUnsavedText()
    {
        const QByteArray pText = "sequenceDiagram\n  P->>Q: disk\n";
        const QString p = file(QStringLiteral("p.msd"), pText);
        const QString q = file(QStringLiteral("q.msd"), "sequenceDiagram\n  Q->>P: other\n");
        m_delegate->openRecentFile(p);
        QVERIFY(shows(QString::fromUtf8(pText)));

        // An edit old enough for its recovery copy, a switch and a way back.
        type(QStringLiteral("  P->>Q: first edit\n"));
        const QString first = QString::fromUtf8(pText) + QStringLiteral("  P->>Q: first edit\n");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RecoveryFileManager::recoveryFileMap().value(p)), 30000);
        m_delegate->openRecentFile(q);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  Q->>P: other\n")));
        m_delegate->openRecentFile(p);
        QVERIFY(shows(first));

        // An edit younger than the delayed copy, then a quick switch: still nothing lost.
        type(QStringLiteral("  P->>Q: second edit\n"));
        const QString second = first + QStringLiteral("  P->>Q: second edit\n");
        QTRY_COMPARE(m_delegate->latestEditorText(p), std::optional<QString>(second));
        m_delegate->openRecentFile(q);
        QCOMPARE(QString::fromUtf8(readBytes(RecoveryFileManager::recoveryFileMap().value(p))), second);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  Q->>P: other\n")));
        m_delegate->openRecentFile(p);
        QVERIFY(shows(second));
        QCOMPARE(readBytes(p), pText); // nothing written without a save

        // The title names the file and marks it modified.
        QTRY_VERIFY(m_window->isWindowModified());
        QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("p.msd")));

        // A save writes the latest text and only then removes the copy.
        saveAndWait();
        QCOMPARE(QString::fromUtf8(readBytes(p)), second);
        QVERIFY(!QFileInfo::exists(*RecoveryFileManager::recoveryFileName(p)));
        QTRY_VERIFY(!m_window->isWindowModified());
    }

    void aFailedSaveIsShownAndKeepsTheTextModified()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("doomed.msd"));
        writeBytes(path, "sequenceDiagram\n");
        open(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        type(QStringLiteral("  A->>B: unsaved\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        // Something else now stands at the file's name: the save fails.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        // The save first asks whether to write over what now stands there; the user says yes.
        QStringList askedOverwrite;
        OverwritePrompt::setPresenter([&askedOverwrite](const QString &asking, const QString &, QWidget *, OverwritePrompt::Completion done) {
            askedOverwrite.append(asking);
            done(true);
        });
        const auto restorePrompt = qScopeGuard([] { OverwritePrompt::setPresenter({}); });
        m_notices.clear();
        m_delegate->saveCurrentFile();
        const auto errorNotice = [this]() -> std::optional<QString> {
            for (const auto &notice : std::as_const(m_notices))
                if (notice.second)
                    return notice.first;
            return std::nullopt;
        };
        QTRY_VERIFY(errorNotice());
        QCOMPARE(askedOverwrite, QStringList{path});
        QVERIFY2(errorNotice()->contains(QStringLiteral("doomed.msd")), qPrintable(*errorNotice()));
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QCOMPARE(QString::fromUtf8(readBytes(RecoveryFileManager::recoveryFileMap().value(path))),
                 QStringLiteral("sequenceDiagram\n  A->>B: unsaved\n"));

        // Left, gone from disk, and chosen again: its unsaved text comes back, and Save asks
        // where to put it.
        QVERIFY(QDir().rmdir(path));
        open(file(QStringLiteral("meanwhile.msd"), "sequenceDiagram\n"));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        m_notices.clear();
        m_delegate->openRecentFile(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  A->>B: unsaved\n")));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY2(!m_notices.last().second && m_notices.last().first.contains(QStringLiteral("no longer on disk")),
                 qPrintable(m_notices.last().first));

        QList<SavePanelHelper::SavePanelConfig> asked;
        const QString chosen = m_dir.filePath(QStringLiteral("kept-elsewhere.msd"));
        SavePanelHelper::setPresenter([&asked, chosen](const SavePanelHelper::SavePanelConfig &config, QWidget *,
                                                        SavePanelHelper::Completion done) {
            asked << config;
            QTimer::singleShot(0, [done, chosen]() { done(chosen); });
        });
        const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        m_delegate->saveCurrentFile();
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(chosen));
        SavePanelHelper::setPresenter({});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().defaultFileName, QStringLiteral("doomed.msd"));
        QCOMPARE(readBytes(chosen), QByteArray("sequenceDiagram\n  A->>B: unsaved\n"));
        QVERIFY(!QFileInfo::exists(path)); // nothing was written at the old place
        // The new name appears where files appear.
        QTRY_VERIFY(m_delegate->virtualFolderManager()->rootFiles().contains(chosen));
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());
    }

    // Saving a file that was deleted asks where to keep it, starting in the file's own folder,
    // not in the folder last saved in (here one that cannot be written). So does saving the
    // untitled document shown in place of a current file found deleted at a start.
    void savingADeletedFileStartsInItsFolder_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("goneAtStart");
        QTest::newRow("with unsaved edits") << true << false;
        QTest::newRow("without edits") << false << false;
        QTest::newRow("gone at a start") << false << true;
    }
    void savingADeletedFileStartsInItsFolder()
    {
        QFETCH(bool, edited);
        QFETCH(bool, goneAtStart);
        const QString folder = m_dir.filePath(QStringLiteral("own-folder-%1-%2").arg(int(edited)).arg(int(goneAtStart)));
        const QString locked = m_dir.filePath(QStringLiteral("read-only-%1-%2").arg(int(edited)).arg(int(goneAtStart)));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        const auto unlock = qScopeGuard([locked]() { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        const QString path = file(QFileInfo(folder).fileName() + QStringLiteral("/deleted.msd"), "sequenceDiagram\n");
        open(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        if (edited) {
            type(QStringLiteral("  A->>B: unsaved\n"));
            QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        }
        Preferences::standard().setValue(SavePanelHelper::lastFolderKey, locked);
        QVERIFY(QFile::remove(path));
        if (goneAtStart) {
            // As after a restart: nothing of the file is stored; the editor page asks for it.
            m_delegate->clearContentStorage(path);
            QTest::qWait(50);
            m_delegate->showCurrentFileInEditor();
            QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>());
        }

        QList<SavePanelHelper::SavePanelConfig> asked;
        SavePanelHelper::setPresenter([&asked](const SavePanelHelper::SavePanelConfig &config, QWidget *,
                                               SavePanelHelper::Completion done) {
            asked << config;
            QTimer::singleShot(0, [done]() { done(std::nullopt); });
        });
        const auto restorePanel = qScopeGuard([] { SavePanelHelper::setPresenter({}); });
        m_delegate->saveCurrentFile();
        QTRY_COMPARE(asked.size(), 1);
        SavePanelHelper::setPresenter({});
        QCOMPARE(asked.first().directory, folder);
        QCOMPARE(asked.first().defaultFileName, goneAtStart ? QStringLiteral("untitled.msd") : QStringLiteral("deleted.msd"));
    }

    // At a start the stored current file is shown when the editor page asks for it. A file gone
    // from disk meanwhile with its edits in a recovery copy stays current with them.
    void aCurrentFileGoneAtStartKeepsItsEdits()
    {
        const QString path = file(QStringLiteral("gone-at-start.msd"), "sequenceDiagram\n");
        open(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        type(QStringLiteral("  A->>B: kept over the restart\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        m_delegate->writeRecoveryCopyNow();
        QVERIFY(QFile::remove(path));
        // As after a restart: nothing of the file is stored yet.
        m_delegate->clearContentStorage(path);
        QTest::qWait(50);
        m_notices.clear();
        m_delegate->showCurrentFileInEditor();
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  A->>B: kept over the restart\n")));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY2(!m_notices.last().second && m_notices.last().first.contains(QStringLiteral("no longer on disk")),
                 qPrintable(m_notices.last().first));
        open(file(QStringLiteral("after-gone-at-start.msd"), "sequenceDiagram\n"));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
    }

    // A full disk is named as such; the file keeps its text, the edits stay unsaved and kept.
    void aFullDiskIsNamedAndTheEditsStay()
    {
        TinyDisk disk;
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const QString path = disk.path() + QStringLiteral("/full.msd");
        writeBytes(path, "sequenceDiagram\n");
        open(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        type(QStringLiteral("  A->>B: does not fit\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        disk.fill();
        m_notices.clear();
        m_delegate->saveCurrentFile();
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY(m_notices.last().second);
        QVERIFY2(m_notices.last().first.contains(QStringLiteral("full.msd"))
                     && m_notices.last().first.contains(QStringLiteral("the disk is full"))
                     && !m_notices.last().first.contains(QStringLiteral("Unknown error")),
                 qPrintable(m_notices.last().first));
        QCOMPARE(readBytes(path), QByteArray("sequenceDiagram\n"));
        QVERIFY(m_delegate->isCurrentDocumentModified());
        QTRY_VERIFY(m_window->isWindowModified());
        QCOMPARE(editorText(), QStringLiteral("sequenceDiagram\n  A->>B: does not fit\n"));
        QCOMPARE(QString::fromUtf8(readBytes(RecoveryFileManager::recoveryFileMap().value(path))),
                 QStringLiteral("sequenceDiagram\n  A->>B: does not fit\n"));
        open(file(QStringLiteral("after-full-disk.msd"), "sequenceDiagram\n"));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
    }

    // The data folder fills up while typing: the window says once that the copy cannot be
    // written, a quit asks, and Save writes the text to the file, after which nothing is at risk.
    void aQuitAsksToSaveTextNoCopyHolds()
    {
        TinyDisk disk;
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const QString path = file(QStringLiteral("kept-by-saving.msd"), "sequenceDiagram\n");
        open(path);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
        const auto dataHome = disk.asDataHome();
        QVERIFY(RecoveryFileManager::recoveryDirectory());
        disk.fill();
        type(QStringLiteral("  A->>B: typed on a full disk\n"));
        QTRY_VERIFY(m_delegate->isCurrentDocumentModified());
        const QString typed = QStringLiteral("sequenceDiagram\n  A->>B: typed on a full disk\n");
        QTRY_COMPARE(m_delegate->latestEditorText(path), typed);
        m_delegate->saveRecoveryForCurrentFile(path);
        QTRY_VERIFY(!m_notices.isEmpty());
        m_delegate->saveRecoveryForCurrentFile(path);
        QTest::qWait(200);
        QCOMPARE(m_notices.size(), 1);
        QVERIFY(m_notices[0].second);
        QVERIFY2(m_notices[0].first.contains(QStringLiteral("“kept-by-saving.msd”"))
                     && m_notices[0].first.contains(QStringLiteral("the disk is full")),
                 qPrintable(m_notices[0].first));

        std::unique_ptr<QuitGuard> guard(new QuitGuard(m_delegate, m_window));
        QString asked;
        answerNextQuestion(QuitGuard::saveText, &asked);
        QVERIFY(!m_window->close());
        QTRY_COMPARE(QString::fromUtf8(readBytes(path)), typed);
        QVERIFY2(asked.contains(QStringLiteral("“kept-by-saving.msd”: the disk is full")), qPrintable(asked));
        QTRY_VERIFY(!m_delegate->isCurrentDocumentModified());
        QVERIFY(m_window->isVisible());
        QVERIFY(m_delegate->writeRecoveryCopyOnQuit().isEmpty());
    }

    // A file handed over while a dialog of the application is open waits until it closes: the
    // document never changes under the dialog. So does one chosen in the Dock menu, which is
    // outside the window the dialog blocks.
    void aFileHandedOverWaitsForAnOpenDialog_data()
    {
        QTest::addColumn<bool>("dockMenu");
        QTest::newRow("handed over") << false;
        QTest::newRow("Dock menu") << true;
    }
    void aFileHandedOverWaitsForAnOpenDialog()
    {
        QFETCH(bool, dockMenu);
        const QString tag = dockMenu ? QStringLiteral("-dock") : QString();
        const QString a = file(QStringLiteral("under-dialog") + tag + QStringLiteral(".msd"), "sequenceDiagram\n  A->>B: under the dialog\n");
        const QString b = file(QStringLiteral("handed-meanwhile") + tag + QStringLiteral(".msd"), "sequenceDiagram\n  B->>A: handed over\n");
        open(a);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  A->>B: under the dialog\n")));
        QDialog dialog(m_window);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.open();
        QTRY_VERIFY(QGuiApplication::modalWindow());

        if (dockMenu)
            m_delegate->dockMenuOpenRecentFile(b);
        else
            m_delegate->readFileFromURL(QUrl::fromLocalFile(b));
        QTest::qWait(600);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        QCOMPARE(editorText(), QStringLiteral("sequenceDiagram\n  A->>B: under the dialog\n"));
        QVERIFY(dialog.isVisible());

        dialog.reject();
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  B->>A: handed over\n")));
    }

    // Save As ends on the document it began for. B has unsaved typing and A is current; B is
    // handed over while the Save As dialog of A is open, and the editor page is held (its
    // process stopped) as the dialog closes, so the save's end comes late. B opens only after
    // the save has ended, the save wrote A's text, and B's unsaved text is still B's.
    void saveAsEndsOnTheDocumentItBeganFor()
    {
        const QString bDisk = QStringLiteral("sequenceDiagram\n  B->>A: on disk\n");
        const QString bTyped = bDisk + QStringLiteral("  B->>A: typed into b\n");
        const QString aText = QStringLiteral("sequenceDiagram\n  A->>B: the text of a\n");
        const QString b = file(QStringLiteral("typed-b.msd"), bDisk.toUtf8());
        const QString a = file(QStringLiteral("save-as-a.msd"), aText.toUtf8());
        const QString copy = m_dir.filePath(QStringLiteral("save-as-a-copy.msd"));
        open(b);
        QVERIFY(shows(bDisk));
        type(QStringLiteral("  B->>A: typed into b\n"));
        QTRY_COMPARE(m_delegate->latestEditorText(b), std::optional<QString>(bTyped));
        open(a);
        QVERIFY(shows(aText));
        const auto recoveryOfB = [b]() {
            const std::optional<QString> location = RecoveryFileManager::getRecoveryFileURL(b);
            return location ? QString::fromUtf8(readBytes(*location)) : QString();
        };
        QCOMPARE(recoveryOfB(), bTyped);

        const qint64 pagePid = static_cast<QWebEngineView *>(editor())->page()->renderProcessPid();
        QVERIFY(pagePid > 0);
        QPointer<QDialog> dialog;
        SavePanelHelper::Completion answer;
        SavePanelHelper::setPresenter([&](const SavePanelHelper::SavePanelConfig &, QWidget *, SavePanelHelper::Completion done) {
            dialog = new QDialog(m_window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
            answer = done;
        });
        const auto restore = qScopeGuard([pagePid]() {
            ::kill(pid_t(pagePid), SIGCONT);
            SavePanelHelper::setPresenter({});
        });
        QSignalSpy ended(m_delegate, &AppDelegate::currentFileSaveEnded);
        m_delegate->saveCurrentFileAs();
        QTRY_VERIFY(dialog && QGuiApplication::modalWindow());
        m_delegate->readFileFromURL(QUrl::fromLocalFile(b));

        // The page is held as the dialog closes: the save's end waits for its answer.
        QCOMPARE(::kill(pid_t(pagePid), SIGSTOP), 0);
        dialog->accept();
        QTRY_VERIFY(!QGuiApplication::modalWindow());
        answer(copy);
        // Long enough for a waiting file to have opened (it is looked for every 200 ms).
        QDeadlineTimer held(1500);
        while (!held.hasExpired() && m_delegate->currentFilePath() != b)
            QTest::qWait(20);
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(a));
        QCOMPARE(::kill(pid_t(pagePid), SIGCONT), 0);

        QVERIFY(ended.wait(20000) || !ended.isEmpty());
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(QString::fromUtf8(readBytes(copy)), aText);
        QCOMPARE(QString::fromUtf8(readBytes(a)), aText);
        // The file handed over opens after the save, with its unsaved text.
        QTRY_COMPARE(m_delegate->currentFilePath(), std::optional<QString>(b));
        QVERIFY(shows(bTyped));
        QVERIFY(m_delegate->modifiedFiles().contains(b));
        QCOMPARE(recoveryOfB(), bTyped);
        QVERIFY(m_delegate->recentFiles().contains(copy));
        QVERIFY(!m_delegate->modifiedFiles().contains(copy));
        // Its next save writes B's text into B alone.
        saveAndWait();
        QTRY_COMPARE(QString::fromUtf8(readBytes(b)), bTyped);
        QCOMPARE(QString::fromUtf8(readBytes(copy)), aText);
    }

    // An opening made while the editor page is still loading shows its text once the page is
    // ready, without a failed call into the page.
    void anOpeningBeforeTheEditorLoadedShowsItsText_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("text on disk") << false;
        QTest::newRow("unsaved text of a file gone from disk") << true;
    }
    void anOpeningBeforeTheEditorLoadedShowsItsText()
    {
        QFETCH(bool, unsaved);
        const QByteArray disk = "sequenceDiagram\n  A->>B: before the page\n";
        const QString path = file(QStringLiteral("early-%1.msd").arg(int(unsaved)), disk);
        QString expected = QString::fromUtf8(disk);
        if (unsaved) {
            open(path);
            QVERIFY(shows(expected));
            type(QStringLiteral("  B->>A: kept\n"));
            expected += QStringLiteral("  B->>A: kept\n");
            QTRY_COMPARE(m_delegate->latestEditorText(path), std::optional<QString>(expected));
            open(file(QStringLiteral("between-%1.msd").arg(int(unsaved)), "sequenceDiagram\n"));
            QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
            QVERIFY(QFile::remove(path));
        }
        WebView *windowEditor = editor();
        QPointer<WebView> editorSlot, indexSlot, sidebarSlot;
        StdoutCapture capture;
        auto *fresh = new LocalHTMLWebView(m_delegate->pageBridge(), QStringLiteral("sidebar"), std::nullopt, WebViewBinding::to(&editorSlot),
                                           WebViewBinding::to(&indexSlot), WebViewBinding::to(&sidebarSlot));
        QCOMPARE(editor(), fresh);
        QVERIFY(m_delegate->openDocumentAtPath(path));
        fresh->resize(600, 400);
        fresh->show();
        const bool shown = PageTest::editorShows(fresh, expected, 40000);
        QTest::qWait(300);
        const QByteArray log = capture.finish();
        m_delegate->setSidebarWebView(windowEditor);
        delete fresh;
        QVERIFY(shown);
        QVERIFY2(!log.contains("Error loading file in editor"), log.constData());
        QVERIFY(!log.contains("is not a function"));
        QCOMPARE(m_delegate->currentFilePath(), std::optional<QString>(path));
        QCOMPARE(m_delegate->isCurrentDocumentModified(), unsaved);
        open(file(QStringLiteral("after-early-%1.msd").arg(int(unsaved)), "sequenceDiagram\n"));
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n")));
    }

    void aNewlyLoadedFileNeverShowsThePreviousDrawing()
    {
        const QString good = file(QStringLiteral("good.msd"), "sequenceDiagram\n  Alice->>Bob: drawn before\n");
        const QString broken = file(QStringLiteral("broken.msd"), "sequenceDiagram\n  this line is wrong\n");
        open(good);
        QTRY_VERIFY(value(diagram(), QStringLiteral("document.querySelector('.msd-container')?.textContent.includes('drawn before') || false")).toBool());
        open(broken);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  this line is wrong\n")));
        QTRY_VERIFY(!value(diagram(), QStringLiteral("document.getElementById('error-banner').hidden")).toBool());
        QCOMPARE(value(diagram(), QStringLiteral("document.querySelector('.msd-container svg') === null")).toBool(), true);
        QCOMPARE(value(diagram(), QStringLiteral("window.exportSvg()")).toString(), QString());
    }

    void theUntitledDocumentKeepsARecoveryCopy()
    {
        // No file current: what is typed is the untitled document's.
        m_delegate->setCurrentFilePath(std::nullopt);
        evaluate(editor(), QStringLiteral("window.setEditorContentWithoutChangeTracking(''); true"));
        QVERIFY(shows(QString()));
        type(QStringLiteral("title Draft\n"));
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(QStringLiteral("title Draft\n")));
        QTRY_VERIFY(m_window->windowTitle().startsWith(QStringLiteral("untitled")));
        QVERIFY(m_window->isWindowModified());
        QTRY_VERIFY_WITH_TIMEOUT(RecoveryFileManager::readUntitledCopy() == QStringLiteral("title Draft\n"), 30000);

        // Typed again and another file opened at once: while the opening asks what becomes of
        // the text, the copy holds the latest text; Don't Save lets both go.
        type(QStringLiteral("A -> B: hi\n"));
        QTRY_COMPARE(m_delegate->untitledText(), std::optional<QString>(QStringLiteral("title Draft\nA -> B: hi\n")));
        const QString after = file(QStringLiteral("after-untitled.msd"), "sequenceDiagram\n");
        UntitledAnswer answer(UntitledTextPrompt::Answer::cancel);
        QVERIFY(!m_delegate->openDocumentAtPath(after));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::optional<QString>(QStringLiteral("title Draft\nA -> B: hi\n")));
        answer.answer = UntitledTextPrompt::Answer::dontSave;
        QVERIFY(m_delegate->openDocumentAtPath(after));
        QCOMPARE(RecoveryFileManager::readUntitledCopy(), std::nullopt);
    }

    // The notice that a file's unsaved text was restored goes once the text is saved: "Saved",
    // which pushes it aside, is not followed by it again.
    void aRestoredTextNoticeEndsWithTheSave()
    {
        const QByteArray pText = "sequenceDiagram\n  P->>Q: disk\n";
        const QString p = file(QStringLiteral("restored-notice.msd"), pText);
        const QString q = file(QStringLiteral("restored-other.msd"), "sequenceDiagram\n  Q->>P: other\n");
        open(p);
        QVERIFY(shows(QString::fromUtf8(pText)));
        type(QStringLiteral("  P->>Q: edit\n"));
        const QString typed = QString::fromUtf8(pText) + QStringLiteral("  P->>Q: edit\n");
        QTRY_COMPARE(m_delegate->latestEditorText(p), std::optional<QString>(typed));
        open(q);
        QVERIFY(shows(QStringLiteral("sequenceDiagram\n  Q->>P: other\n")));
        open(p);
        QVERIFY(shows(typed));
        const QString restored = QStringLiteral("Unsaved changes of “restored-notice.msd” were restored.");
        QTRY_VERIFY(std::any_of(m_notices.cbegin(), m_notices.cend(), [&](const auto &n) { return n.first == restored; }));

        m_delegate->saveCurrentFile();
        QTRY_COMPARE(QString::fromUtf8(readBytes(p)), typed);
        QTRY_VERIFY(!m_delegate->modifiedFiles().contains(p));
        // Whatever shows or waits now (notices of earlier cases too) is clicked away in turn.
        auto *toast = m_window->findChild<ToastView *>(QStringLiteral("toast"));
        QVERIFY(toast);
        QStringList seen;
        for (int i = 0; i < 100 && toast->currentNotice(); ++i) {
            seen << toast->currentNotice()->title;
            QTest::mouseClick(toast, Qt::LeftButton);
        }
        QVERIFY2(!seen.contains(restored), qPrintable(seen.join(QStringLiteral(" | "))));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(TestCurrentFile)
#include "tst_currentfile.moc"
