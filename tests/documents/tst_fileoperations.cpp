// New, open, save, save as and export through the panel interfaces, against the real pages.

#include "PageTestSupport.h"
#include "StdoutCapture.h"
#include "app/AppDelegate.h"
#include "cloud/CloudSyncManager.h"
#include "fakes/FakeFileStore.h"
#include "documents/DocumentFileReader.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/OpenPanelHelper.h"
#include "documents/SavePanelHelper.h"
#include "documents/TextFileForm.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/stat.h>

using namespace PageTest;

namespace {

// A manager without an editor page: it writes what it is handed and reads no editor text.
class NoEditor : public EditorTextSource
{
public:
    std::optional<int> sessionShowing(const QString &) const override { return std::nullopt; }
    std::optional<int> shownSession() const override { return std::nullopt; }
    QString readBehindKeys(const QString &) const override { return QStringLiteral("return null;"); }
    std::optional<QString> heldText(const QString &) const override { return std::nullopt; }
    bool holdsOnlyWrittenText(const QString &) const override { return true; }
};

} // namespace

class FileOperationsTest : public QObject
{
    Q_OBJECT

    AppPages m_pages;
    QTemporaryDir m_dir;

    // What the save panel answers next, and what it was asked.
    std::optional<QString> m_saveAnswer;
    QList<SavePanelHelper::SavePanelConfig> m_saveAsked;
    // The export notices up when each panel was asked: progress, done.
    QList<QPair<bool, bool>> m_exportNoticesAtPanel;
    // While set, the save panel stays open: its answer is given by the test.
    bool m_holdSave = false;
    SavePanelHelper::Completion m_heldSave;
    std::optional<QString> m_openAnswer;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    static QString read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static void write(const QString &file, const QString &text)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QString editorText() { return value(m_pages.editor, QStringLiteral("window.codeEditor.getValue()")).toString(); }
    void setEditorText(const QString &text)
    {
        QVERIFY(evaluate(m_pages.editor, QStringLiteral("window.codeEditor.setValue(%1)").arg(jsonLiteral(text))).ok);
    }

private slots:
    void initTestCase()
    {
        SavePanelHelper::setPresenter([this](const SavePanelHelper::SavePanelConfig &config, QWidget *,
                                             SavePanelHelper::Completion done) {
            m_saveAsked << config;
            m_exportNoticesAtPanel << qMakePair(m_pages.delegate->showExportLoadingToast(), m_pages.delegate->showExportSuccessToast());
            if (m_holdSave) {
                m_heldSave = done;
                return;
            }
            const auto answer = m_saveAnswer;
            QTimer::singleShot(0, [done, answer]() { done(answer); });
        });
        OpenPanelHelper::setPresenter([this](const OpenPanelHelper::OpenPanelConfig &, QWidget *,
                                             OpenPanelHelper::Completion done) {
            const auto answer = m_openAnswer;
            QTimer::singleShot(0, [done, answer]() { done(answer); });
        });
        m_pages.open(true);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.editor, QStringLiteral("!!(window.codeEditor && window.codeEditor.getValue)")).toBool(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(value(m_pages.diagram, QStringLiteral("typeof window.exportSvg === 'function'")).toBool(), 20000);
        QTRY_VERIFY(m_pages.delegate->indexWebView() == m_pages.diagram);
    }

    void cleanupTestCase()
    {
        SavePanelHelper::setPresenter({});
        OpenPanelHelper::setPresenter({});
        m_pages.close();
    }

    void newDocumentIsWrittenThenShown()
    {
        // Cancelled: nothing is created and nothing changes.
        m_saveAnswer.reset();
        m_pages.delegate->setCurrentFilePath(std::nullopt);
        m_pages.delegate->newDocument();
        QTest::qWait(200);
        QVERIFY(!m_pages.delegate->currentFilePath());

        m_saveAnswer = path(QStringLiteral("new.msd"));
        m_pages.delegate->newDocument();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), *m_saveAnswer);
        QCOMPARE(m_saveAsked.last().defaultFileName, QStringLiteral("untitled.msd"));
        QCOMPARE(read(*m_saveAnswer), QStringLiteral("title \"Sequence Diagram\""));
        QCOMPARE(FileOperationsManager::newDocumentText.size(), 24);
        QTRY_COMPARE(editorText(), FileOperationsManager::newDocumentText);
        // The new-document text draws: an empty diagram with its title, no error.
        QTRY_VERIFY(value(m_pages.diagram, QStringLiteral("!!document.querySelector('.msd-container svg') && "
                                                          "document.querySelector('.msd-container svg').textContent.includes('Sequence Diagram')")).toBool());
        QVERIFY(value(m_pages.diagram, QStringLiteral("document.getElementById('error-banner').hidden")).toBool());
        // The new file joins the recent files on a later turn.
        QTRY_VERIFY(m_pages.delegate->recentFiles().contains(*m_saveAnswer));
        QVERIFY(!m_pages.delegate->modifiedFiles().contains(*m_saveAnswer));
    }

    void openShowsTheFileAndSaveWritesTheEditorText()
    {
        const QString file = path(QStringLiteral("flow.msd"));
        write(file, QStringLiteral("sequenceDiagram\n    Alice->>Bob: \"hi\" \\ there"));
        m_openAnswer = file;
        m_pages.delegate->openFile();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), file);
        QVERIFY(m_pages.delegate->currentDocument());
        QTRY_COMPARE(editorText(), QStringLiteral("sequenceDiagram\n    Alice->>Bob: \"hi\" \\ there"));
        QTRY_VERIFY(value(m_pages.diagram, QStringLiteral("document.querySelector('.msd-container svg') && "
                                                    "document.querySelector('.msd-container svg').textContent.includes('Alice')")).toBool());

        // An edit, then Save: the file holds the editor text, nothing is pending afterwards.
        const QString edited = QStringLiteral("sequenceDiagram\n    Alice->>Bob: saved");
        setEditorText(edited);
        m_pages.delegate->recordEditorContentChange(edited, file);
        QVERIFY(m_pages.delegate->modifiedFiles().contains(file));
        StdoutCapture log;
        m_pages.delegate->saveCurrentFile();
        QTRY_COMPARE(read(file), edited);
        QTRY_VERIFY(!m_pages.delegate->modifiedFiles().contains(file));
        // The file the save put in place is the one its bookmark knows.
        QVERIFY(!FilePathResolver::shared().isStale(file));
        const QString said = log.text();
        QVERIFY2(!said.contains(QStringLiteral("Bookmark is stale")), qPrintable(said));
        QTRY_VERIFY(m_pages.delegate->showSaveSuccessToast());
        QTest::qWait(50);
        const auto stored = FileModificationTracker::getStoredContents(file);
        QVERIFY(!stored.updated); // reopening shows no stale pending change
        QCOMPARE(stored.original.value_or(QString()), edited);
        QCOMPARE(m_pages.delegate->currentDocument()->content(), edited);
    }

    // A file read byte by byte grows when it is written in UTF-8: a save whose bytes Orvinta
    // could not open again writes nothing and says why, naming the sizes.
    void aSaveNeverWritesWhatCannotBeOpenedAgain()
    {
        const QString file = path(QStringLiteral("large latin.msd"));
        QByteArray bytes(19 * 1000 * 1000, '\xe9');
        bytes.prepend("title ");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        const DocumentFileReader::Result read = DocumentFileReader::read(file);
        QVERIFY2(read.ok, qPrintable(read.reason));
        KnownTextForms::record(file, read.form);
        FileOperationsManager operations(std::make_unique<NoEditor>());
        operations.filePathResolver = &FilePathResolver::shared();
        QStringList failures;
        operations.onSaveFailed = [&failures](const QString &, const QString &reason) { failures << reason; };
        std::optional<bool> saved;
        operations.writeContentToFile(read.text + QStringLiteral("!"), file, [&saved](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        QVERIFY(!*saved);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("38.0 MB")) && failures.first().contains(QStringLiteral("20.0 MB")),
                 qPrintable(failures.first()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), bytes.size());
        QVERIFY(f.readAll() == bytes);
        KnownTextForms::forget(file);

        // Three keys typed into a file just below the limit: sizes that read alike rounded are
        // said in bytes, never "20.0 MB, more than the 20.0 MB".
        const QString near = path(QStringLiteral("near.mmd"));
        const QByteArray nearBytes = QByteArray("sequenceDiagram\n%% ") + QByteArray(19999998 - 20, 'x') + "\n";
        QCOMPARE(nearBytes.size(), 19999998);
        {
            QFile g(near);
            QVERIFY(g.open(QIODevice::WriteOnly));
            QCOMPARE(g.write(nearBytes), nearBytes.size());
        }
        failures.clear();
        saved.reset();
        operations.writeContentToFile(QString::fromUtf8(nearBytes) + QStringLiteral("abc"), near, [&saved](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        QVERIFY(!*saved);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("20,000,001 bytes, more than the 20,000,000 bytes")),
                 qPrintable(failures.first()));
        QCOMPARE(QFileInfo(near).size(), qint64(nearBytes.size()));
    }

    void saveAsMovesToTheNewFile()
    {
        const QString original = *m_pages.delegate->currentFilePath();
        m_saveAnswer = path(QStringLiteral("copy.msd"));
        setEditorText(QStringLiteral("sequenceDiagram\n    A->>B: copy"));
        m_pages.delegate->saveCurrentFileAs();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), *m_saveAnswer);
        QCOMPARE(m_saveAsked.last().defaultFileName, QStringLiteral("flow.msd"));
        // Diagram files, the notations' own included, are listed first, and the dialog opens in
        // the current file's folder.
        const QString documents = QStringLiteral(
            "Sequence diagrams (*.msd *.sequence *.txt *.text *.puml *.plantuml *.pu *.iuml *.wsd *.mmd *.mermaid)");
        QCOMPARE(SavePanelHelper::nameFilters(m_saveAsked.last()), (QStringList{documents, QStringLiteral("All files (*)")}));
        QCOMPARE(OpenPanelHelper::documentConfig().nameFilters.value(0), documents);
        QCOMPARE(m_saveAsked.last().directory, QFileInfo(original).absolutePath());
        QCOMPARE(read(*m_saveAnswer), QStringLiteral("sequenceDiagram\n    A->>B: copy"));
        QCOMPARE(read(original), QStringLiteral("sequenceDiagram\n    Alice->>Bob: saved"));
        // The new file joins the recent files on a later turn.
        QTRY_VERIFY(m_pages.delegate->recentFiles().contains(*m_saveAnswer));

        // Save with no current file asks for a place, like Save As.
        m_pages.delegate->setCurrentFilePath(std::nullopt);
        m_saveAnswer = path(QStringLiteral("fresh.msd"));
        m_pages.delegate->saveCurrentFile();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), *m_saveAnswer);
        QCOMPARE(m_saveAsked.last().defaultFileName, QStringLiteral("untitled.msd"));
        QTRY_COMPARE(read(*m_saveAnswer), QStringLiteral("sequenceDiagram\n    A->>B: copy"));
    }

    // Save As leaves the window usable; a file handed over before the dialog is answered is not
    // written under the name chosen for the document the dialog was for.
    void saveAsForADocumentLeftMeanwhileWritesNothing()
    {
        const QString a = path(QStringLiteral("held-a.msd"));
        const QString b = path(QStringLiteral("held-b.msd"));
        write(a, QStringLiteral("sequenceDiagram\n    A->>B: a"));
        write(b, QStringLiteral("sequenceDiagram\n    A->>B: b"));
        QVERIFY(m_pages.delegate->openDocumentAtPath(a));
        QTRY_COMPARE(editorText(), QStringLiteral("sequenceDiagram\n    A->>B: a"));
        QStringList failures;
        QObject listening; // the notices are heard only while the list is there
        connect(m_pages.delegate, &AppDelegate::noticeRequested, &listening, [&failures](const QString &message, bool error) {
            if (error)
                failures << message;
        });

        m_holdSave = true;
        m_pages.delegate->saveCurrentFileAs();
        QTRY_VERIFY(m_heldSave);
        QVERIFY(m_pages.delegate->openDocumentAtPath(b));
        QTRY_COMPARE(editorText(), QStringLiteral("sequenceDiagram\n    A->>B: b"));
        const QString chosen = path(QStringLiteral("held-copy.msd"));
        m_heldSave(chosen);
        m_heldSave = {};
        m_holdSave = false;

        QTRY_VERIFY(!failures.isEmpty());
        QVERIFY2(failures.last().contains(QStringLiteral("held-a.msd")) && failures.last().contains(QStringLiteral("held-copy.msd")),
                 qPrintable(failures.last()));
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(chosen));
        QCOMPARE(m_pages.delegate->currentFilePath(), std::optional<QString>(b));
        QCOMPARE(read(b), QStringLiteral("sequenceDiagram\n    A->>B: b"));
    }

    // A save into a pseudo file system fails, naming the file; the next dialog does not start
    // there (listing it may block for good), and the folder of the next successful save is
    // remembered.
    void theNextDialogNeverStartsWhereASaveFailed()
    {
        QStringList failures;
        QObject listening; // the notices are heard only while the list is there
        connect(m_pages.delegate, &AppDelegate::noticeRequested, &listening, [&failures](const QString &message, bool error) {
            if (error)
                failures << message;
        });
        m_pages.delegate->setCurrentFilePath(std::nullopt);
        setEditorText(QStringLiteral("sequenceDiagram\n    A->>B: nowhere"));
        m_saveAnswer = QStringLiteral("/proc/orvinta-nowhere.msd");
        m_pages.delegate->saveCurrentFileAs();
        QTRY_VERIFY(!failures.isEmpty());
        QVERIFY2(failures.last().contains(QStringLiteral("orvinta-nowhere.msd")), qPrintable(failures.last()));
        QVERIFY(!m_pages.delegate->currentFilePath());

        m_saveAnswer = path(QStringLiteral("somewhere.msd"));
        m_pages.delegate->saveCurrentFileAs();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), *m_saveAnswer);
        QVERIFY2(!m_saveAsked.last().directory.startsWith(QStringLiteral("/proc")), qPrintable(m_saveAsked.last().directory));
        QCOMPARE(Preferences::standard().stringValue(SavePanelHelper::lastFolderKey), m_dir.path());
        QCOMPARE(read(*m_saveAnswer), QStringLiteral("sequenceDiagram\n    A->>B: nowhere"));
    }

    // Each format's export writes a file that opens, offers that format's own file type, and
    // then says what it made and where; only the PDF is announced as made before it is saved.
    void exportsProduceFilesThatOpen()
    {
        QStringList notices;
        QObject listening; // the notices are heard only while the list is there
        connect(m_pages.delegate, &AppDelegate::noticeRequested, &listening, [&notices](const QString &message, bool error) {
            notices << (error ? QStringLiteral("error: ") : QString()) + message;
        });
        const QString text = QStringLiteral("sequenceDiagram\n    participant Alice\n    Alice->>Bob: Export me");
        m_pages.delegate->setCurrentFilePath(path(QStringLiteral("order flow.msd")));
        setEditorText(text);
        m_pages.diagram->coordinator()->sendContentToIndexWebView(text);
        QTRY_VERIFY(value(m_pages.diagram, QStringLiteral("!!document.querySelector('.msd-container svg')")).toBool());

        for (const QString format : {QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("pdf"),
                                     QStringLiteral("msd"), QStringLiteral("sequence")}) {
            const QString target = path(QStringLiteral("out.") + format);
            m_saveAnswer = target;
            m_pages.delegate->setShowExportSuccessToast(false);
            notices.clear();
            m_pages.delegate->exportCurrentFile(format);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 20000);
            QCOMPARE(m_saveAsked.last().defaultFileName, QStringLiteral("order flow.") + format);
            // Export opens where the document is, as Save As does.
            QCOMPARE(m_saveAsked.last().directory, QFileInfo(path(QStringLiteral("order flow.msd"))).absolutePath());
            const QStringList filters = SavePanelHelper::nameFilters(m_saveAsked.last());
            QCOMPARE(filters.size(), 1);
            QVERIFY2(filters.first().endsWith(QStringLiteral("(*.") + format + QLatin1Char(')')), qPrintable(filters.first()));
            const QString what = format == QLatin1String("svg")   ? QStringLiteral("the SVG image")
                                 : format == QLatin1String("png") ? QStringLiteral("the PNG image")
                                 : format == QLatin1String("pdf") ? QStringLiteral("the PDF")
                                                                  : QStringLiteral("the diagram text");
            QTRY_COMPARE(notices, QStringList{QStringLiteral("Exported ") + what + QStringLiteral(" “out.") + format
                                              + QStringLiteral("” to ") + m_dir.path()});
            // The PDF is said to be made, and no longer in the making, when its panel asks where it goes.
            QCOMPARE(m_exportNoticesAtPanel.last(), qMakePair(false, format == QLatin1String("pdf")));
            QCOMPARE(m_pages.delegate->showExportSuccessToast(), format == QLatin1String("pdf"));
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            if (format == QLatin1String("svg")) {
                QXmlStreamReader xml(bytes);
                bool sawText = false;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isCharacters() && xml.text().contains(QStringLiteral("Export me")))
                        sawText = true;
                }
                QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
                QVERIFY(sawText);
            } else if (format == QLatin1String("png")) {
                const QImage image = QImage::fromData(bytes, "PNG");
                QVERIFY(!image.isNull());
                QVERIFY(image.width() > 100);
            } else if (format == QLatin1String("pdf")) {
                QVERIFY(bytes.startsWith("%PDF"));
                QProcess render;
                render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                                          QStringLiteral("-singlefile"), target, path(QStringLiteral("pdfpage"))});
                QVERIFY(render.waitForFinished(30000));
                QCOMPARE(render.exitCode(), 0);
                QVERIFY(!QImage(path(QStringLiteral("pdfpage.png"))).isNull());
                QVERIFY(!m_pages.delegate->showExportLoadingToast());
            } else {
                QCOMPARE(QString::fromUtf8(bytes), text);
            }
        }
    }

    // The diagram text exported over a synced file is a write of that file's text: uploaded, as
    // a save of it is. An image exported elsewhere is not.
    void exportingTheTextOverASyncedFileUploadsIt()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        FakeFileStore store(&server);
        Preferences::standard().setValue(CloudSyncManager::filesCloudSyncKey, true);
        auto *sync = new CloudSyncManager(
            server.baseUrl(), [](TokenReply reply) { reply(QStringLiteral("tok"), QString()); }, [] { return true; },
            {}, m_pages.delegate);
        sync->writeLine = [](const QString &) {};
        sync->knowsFile = [](const QString &) { return true; };
        CloudSyncManager::setShared(sync);
        const auto unshare = qScopeGuard([sync] {
            CloudSyncManager::setShared(nullptr);
            delete sync;
            Preferences::standard().remove(CloudSyncManager::filesCloudSyncKey);
        });
        const QString synced = path(QStringLiteral("synced.msd"));
        write(synced, QStringLiteral("sequenceDiagram\n    A->>B: old"));
        const QString text = QStringLiteral("sequenceDiagram\n    A->>B: exported");
        m_pages.delegate->setCurrentFilePath(path(QStringLiteral("shown.msd")));
        setEditorText(text);
        m_pages.diagram->coordinator()->sendContentToIndexWebView(text);
        QTRY_VERIFY(value(m_pages.diagram, QStringLiteral("!!document.querySelector('.msd-container svg')")).toBool());

        m_saveAnswer = path(QStringLiteral("picture.svg"));
        m_pages.delegate->exportCurrentFile(QStringLiteral("svg"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(*m_saveAnswer), 20000);
        m_saveAnswer = synced;
        m_pages.delegate->exportCurrentFile(QStringLiteral("msd"));
        QTRY_COMPARE(read(synced), text);
        QTRY_VERIFY(store.fileNamed(QStringLiteral("synced")));
        QCOMPARE(store.fileNamed(QStringLiteral("synced"))->content, text);
        QCOMPARE(store.files.size(), 1);
    }

    void exportFailuresAndCancelsAreHonest()
    {
        // Cancelled: no file, no notice.
        m_saveAnswer.reset();
        m_pages.delegate->setShowExportSuccessToast(false);
        m_pages.delegate->setShowExportErrorToast(false);
        const int asked = m_saveAsked.size();
        m_pages.delegate->exportCurrentFile(QStringLiteral("svg"));
        QTRY_COMPARE(m_saveAsked.size(), asked + 1);
        QTest::qWait(100);
        QVERIFY(!m_pages.delegate->showExportSuccessToast());
        QVERIFY(!m_pages.delegate->showExportErrorToast());

        // A write that fails shows the error notice and no success.
        m_saveAnswer = path(QStringLiteral("missing-folder/out.svg"));
        m_pages.delegate->exportCurrentFile(QStringLiteral("svg"));
        QTRY_VERIFY(m_pages.delegate->showExportErrorToast());
        QVERIFY(!m_pages.delegate->showExportSuccessToast());
        QVERIFY(!QFile::exists(*m_saveAnswer));

        // A name that links to a pipe elsewhere: refused and said so; the pipe stays a pipe.
        m_pages.delegate->setShowExportErrorToast(false);
        const QString pipe = path(QStringLiteral("pipe-elsewhere"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        m_saveAnswer = path(QStringLiteral("pipe.png"));
        QVERIFY(QFile::link(pipe, *m_saveAnswer));
        m_pages.delegate->exportCurrentFile(QStringLiteral("png"));
        QTRY_VERIFY(m_pages.delegate->showExportErrorToast());
        QCOMPARE(m_pages.delegate->exportErrorMessage(), QStringLiteral("Export failed: it is a pipe, not a regular file"));
        QVERIFY(!m_pages.delegate->showExportSuccessToast());
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(pipe).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QVERIFY(QFileInfo(*m_saveAnswer).isSymLink());

        // Content that is not Base64 is refused, not written.
        QVERIFY(!FileOperationsManager::writeExportedContent(path(QStringLiteral("bad.png")), true, QStringLiteral("not base64!")));
        QVERIFY(!QFile::exists(path(QStringLiteral("bad.png"))));
    }

    // A stored bookmark (outside input) naming another file, with that file's own identity:
    // opening and saving read and write the file the window names, and the bookmark is
    // dropped and made afresh for that file.
    void aBookmarkNamingAnotherFileMovesNoOpenOrSave()
    {
        const QString file = path(QStringLiteral("b.msd"));
        const QString victim = path(QStringLiteral("victim.conf"));
        write(file, QStringLiteral("sequenceDiagram\n    Alice->>Bob: b"));
        write(victim, QStringLiteral("secret=1\n"));
        FilePathResolver::shared().loadBookmarks({{file, Bookmark::create(victim)->toData()}});

        m_openAnswer = file;
        m_pages.delegate->openFile();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), file);
        QTRY_COMPARE(editorText(), QStringLiteral("sequenceDiagram\n    Alice->>Bob: b"));
        const QString edited = QStringLiteral("sequenceDiagram\n    Alice->>Bob: typed into b");
        setEditorText(edited);
        m_pages.delegate->recordEditorContentChange(edited, file);
        m_pages.delegate->saveCurrentFile();
        QTRY_COMPARE(read(file), edited);
        QTRY_VERIFY(!m_pages.delegate->modifiedFiles().contains(file));
        QCOMPARE(read(victim), QStringLiteral("secret=1\n"));
        const std::optional<Bookmark> own = Bookmark::fromData(FilePathResolver::shared().fileBookmarks().value(file));
        QVERIFY(own);
        QCOMPARE(own->path, file);
        QVERIFY(!FilePathResolver::shared().isStale(file));
    }

    // An editor page that has loaded but not yet been handed the document (at the start, or
    // loaded again after its process ended) holds an empty editor of no document. Save then
    // never writes that over the file: unsaved text the app holds for the file is written, a
    // file without any is left as it is and the save is refused.
    void saveBeforeThePageHoldsTheDocumentNeverEmptiesTheFile()
    {
        const QString file = path(QStringLiteral("loading.puml"));
        const QString onDisk = QStringLiteral("@startuml\nAlice -> Bob : on disk\n@enduml\n");
        write(file, onDisk);
        m_openAnswer = file;
        m_pages.delegate->openFile();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), file);
        QTRY_COMPARE(editorText(), onDisk);
        // What a page freshly loaded holds: no session, an empty editor.
        const QString freshPage = QStringLiteral("window.setEditorSession(null); window.codeEditor.setValue(''); true");

        // No unsaved text: nothing is written, and the refusal is said.
        QVERIFY(evaluate(m_pages.editor, freshPage).ok);
        StdoutCapture log;
        m_pages.delegate->saveCurrentFile();
        QTRY_VERIFY(QString::fromUtf8(log.soFar()).contains(QStringLiteral("Save refused")));
        QCOMPARE(read(file), onDisk);

        // Unsaved text held for the file: that text is saved, not the page's empty editor.
        const QString typed = QStringLiteral("@startuml\nAlice -> Bob : typed\n@enduml\n");
        m_pages.delegate->recordEditorContentChange(typed, file);
        QVERIFY(m_pages.delegate->modifiedFiles().contains(file));
        QVERIFY(evaluate(m_pages.editor, freshPage).ok);
        m_pages.delegate->saveCurrentFile();
        QTRY_COMPARE(read(file), typed);
        QTRY_VERIFY(!m_pages.delegate->modifiedFiles().contains(file));
    }

    // A file whose lines repeat (a block written twice, one line holding stray bytes, some lines
    // ending in CRLF in one copy only): a save after edits at its top, in its middle (a line's
    // text pasted over another) and at its end writes every untouched line as it was read.
    void aSaveOfRepeatedLinesRewritesOnlyWhatChanged()
    {
        QList<QByteArray> lines;
        for (int copy = 0; copy < 2; ++copy)
            for (int i = 0; i < 100; ++i) {
                const QByteArray content = i == 0    ? QByteArray("sequenceDiagram")
                                           : i == 1  ? QByteArray("A->>B: \xE2\x86\x92 start")
                                           : i == 60 ? QByteArray("B->>A: caf\xE9 \x81 ok")
                                                     : "A->>B: step " + QByteArray::number(i);
                lines << content + (copy == 1 && (i == 70 || i == 80) ? "\r\n" : "\n");
            }
        const QString file = path(QStringLiteral("twice.msd"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lines.join());
        }
        m_openAnswer = file;
        m_pages.delegate->openFile();
        QTRY_COMPARE(m_pages.delegate->currentFilePath().value_or(QString()), file);
        QTRY_VERIFY(editorText().startsWith(QStringLiteral("sequenceDiagram\nA->>B: \u2192 start")));
        QStringList shown = editorText().split(QLatin1Char('\n'));
        for (QString &line : shown)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        QCOMPARE(shown.size(), 201);
        const QMap<int, QString> changed{{0, QStringLiteral("sequenceDiagram %% edited")},
                                         {3, QStringLiteral("A->>B: step 50")},
                                         {199, QStringLiteral("A->>B: last")}};
        QByteArray expected;
        for (auto it = changed.begin(); it != changed.end(); ++it) {
            shown[it.key()] = it.value();
            lines[it.key()] = it.value().toUtf8() + '\n';
        }
        expected = lines.join();
        const QString edited = shown.join(QLatin1Char('\n'));
        setEditorText(edited);
        m_pages.delegate->recordEditorContentChange(edited, file);
        m_pages.delegate->saveCurrentFile();
        QTRY_VERIFY(!m_pages.delegate->modifiedFiles().contains(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        const QList<QByteArray> got = written.split('\n'), wanted = expected.split('\n');
        QCOMPARE(got.size(), wanted.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got[i] == wanted[i], qPrintable(QStringLiteral("line %1: %2 instead of %3")
                                                         .arg(i + 1)
                                                         .arg(QString::fromLatin1(got[i].toPercentEncoding(" ->:")),
                                                              QString::fromLatin1(wanted[i].toPercentEncoding(" ->:")))));
    }
};

ORVINTA_WEBENGINE_TEST_MAIN(FileOperationsTest)
#include "tst_fileoperations.moc"
