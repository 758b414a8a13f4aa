// The save dialog's configuration and its one answer on the main thread.
#include "SharedAnswer.h"
#include "documents/FileOperationsManager.h"
#include "documents/SavePanelHelper.h"

#include "platform/Preferences.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QtTest>

class TestSavePanelHelper : public QObject
{
    Q_OBJECT

private:
    // The save panel shown, with `typed` in its name field; null (the test failed) when none shows.
    static QFileDialog *typeIntoTheSavePanel(const QString &typed)
    {
        QFileDialog *dialog = nullptr;
        [&] {
            QTRY_VERIFY((dialog = QApplication::activeModalWidget()
                                      ? qobject_cast<QFileDialog *>(QApplication::activeModalWidget())
                                      : nullptr));
        }();
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return nullptr;
        name->setText(typed);
        return dialog;
    }

private slots:
    void cleanup() { SavePanelHelper::setPresenter({}); }

    void exportConfig_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("type");
        QTest::newRow("capitals") << "SVG" << "Diagram" << "Diagram.svg" << "image/svg+xml";
        QTest::newRow("already named") << "pdf" << "Report.pdf" << "Report.pdf" << "application/pdf";
        QTest::newRow("suffix test is case-sensitive") << "png" << "Chart.PNG" << "Chart.PNG.png" << "image/png";
        QTest::newRow("other formats are text") << "sequence" << "flow" << "flow.sequence" << "text/plain";
    }

    void exportConfig()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QString, expectedName);
        QFETCH(QString, type);
        const SavePanelHelper::SavePanelConfig config = SavePanelHelper::makeExportConfig(format, name);
        QCOMPARE(config.defaultFileName, expectedName);
        QCOMPARE(config.allowedContentTypes, QStringList{type});
        QCOMPARE(config.title, QStringLiteral("Export Sequence Diagram"));
        QCOMPARE(config.message, QStringLiteral("Choose a location to export the file"));
        QVERIFY(!config.allowsOtherFileTypes && config.canCreateDirectories && !config.canSelectHiddenExtension);
        QVERIFY(SavePanelHelper::nameFilters(config).first().contains(QStringLiteral("*.")));
    }

    void aCallFromAnotherThreadIsAnsweredOnTheMainThread()
    {
        QThread *seenOn = nullptr;
        QString seenName;
        SavePanelHelper::setPresenter([&](const SavePanelHelper::SavePanelConfig &config, QWidget *,
                                          SavePanelHelper::Completion done) {
            seenOn = QThread::currentThread();
            seenName = config.defaultFileName;
            done(QStringLiteral("/tmp/chosen.svg"));
            done(QStringLiteral("/tmp/again.svg")); // a second answer is dropped
        });
        // The answers are kept by the answer too: one coming after this test ended lands there.
        struct Answers
        {
            QStringList paths;
            QThread *on = nullptr;
        };
        const auto answers = std::make_shared<Answers>();
        QThread *worker = QThread::create([answers]() {
            SavePanelHelper::showSavePanel(SavePanelHelper::makeExportConfig(QStringLiteral("svg"), QStringLiteral("D")),
                                           [answers](std::optional<QString> path) {
                                               answers->on = QThread::currentThread();
                                               answers->paths << path.value_or(QStringLiteral("<none>"));
                                           });
        });
        worker->start();
        QVERIFY(worker->wait(60000));
        delete worker;
        QTRY_COMPARE(answers->paths, QStringList{QStringLiteral("/tmp/chosen.svg")});
        QCOMPARE(seenOn, qApp->thread());
        QCOMPARE(answers->on, qApp->thread());
        QCOMPARE(seenName, QStringLiteral("D.svg"));
    }

    // Listing a pseudo file system may read a file that blocks for good (/proc/kmsg): a dialog
    // never starts there, whatever was remembered or is current.
    void aDialogNeverStartsInAPseudoFileSystem_data()
    {
        QTest::addColumn<QString>("folder");
        for (const char *folder : {"/proc", "/proc/self", "/sys/kernel", "/dev", "/dev/shm"})
            QTest::newRow(folder) << QString::fromLatin1(folder);
    }
    void aDialogNeverStartsInAPseudoFileSystem()
    {
        QFETCH(QString, folder);
        if (!QFileInfo(folder).isDir())
            QSKIP("no such folder here");
        const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        Preferences::standard().setValue(SavePanelHelper::lastFolderKey, folder);
        QCOMPARE(SavePanelHelper::startFolder(std::nullopt), home);
        QCOMPARE(SavePanelHelper::startFolder(folder + QStringLiteral("/x.msd")), home);
        // A save reported there is not remembered either.
        SavePanelHelper::rememberFolderOf(folder + QStringLiteral("/x.msd"));
        QCOMPARE(SavePanelHelper::startFolder(std::nullopt), home);
        Preferences::standard().remove(SavePanelHelper::lastFolderKey);
    }

    // The folder of the last successful save is where the next dialog starts; a folder where a
    // save failed is not, until a save there succeeds.
    void aDialogStartsWhereTheLastSaveSucceeded()
    {
        QTemporaryDir saved, failed;
        const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
        Preferences::standard().remove(SavePanelHelper::lastFolderKey);
        SavePanelHelper::rememberFolderOf(saved.filePath(QStringLiteral("a.msd")));
        QCOMPARE(SavePanelHelper::startFolder(std::nullopt), saved.path());

        SavePanelHelper::noteFailedSaveIn(failed.filePath(QStringLiteral("b.msd")));
        QCOMPARE(SavePanelHelper::startFolder(failed.filePath(QStringLiteral("current.msd"))), saved.path());
        SavePanelHelper::noteFailedSaveIn(saved.filePath(QStringLiteral("c.msd")));
        QCOMPARE(SavePanelHelper::startFolder(std::nullopt), home);

        SavePanelHelper::rememberFolderOf(failed.filePath(QStringLiteral("b.msd")));
        QCOMPARE(SavePanelHelper::startFolder(std::nullopt), failed.path());
        QCOMPARE(SavePanelHelper::startFolder(failed.filePath(QStringLiteral("current.msd"))), failed.path());
        Preferences::standard().remove(SavePanelHelper::lastFolderKey);
    }

    void theFileDialogAnswersNoneWhenCancelled()
    {
        SharedAnswer<std::optional<QString>> answer;
        SavePanelHelper::showSavePanel(SavePanelHelper::makeExportConfig(QStringLiteral("png"), QStringLiteral("C")),
                                       answer.receiver());
        auto openDialog = []() -> QFileDialog * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    return d;
            return nullptr;
        };
        QTRY_VERIFY(openDialog());
        QFileDialog *dialog = openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Sequence Diagram"));
        dialog->reject();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::nullopt);
    }

    // A name typed without an ending becomes a document: it gets the ending of the name
    // proposed, also where other types are allowed; a name with an ending keeps its own.
    void aNameWithoutAnEndingGetsTheDocumentsEnding_data()
    {
        QTest::addColumn<bool>("otherTypes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("other types allowed, no ending") << true << "tmplA" << "tmplA.msd";
        QTest::newRow("other types allowed, an ending of its own") << true << "notes.txt" << "notes.txt";
        QTest::newRow("other types allowed, a notation's ending") << true << "flow.puml" << "flow.puml";
        QTest::newRow("only documents, no ending") << false << "tmplB" << "tmplB.msd";
    }
    void aNameWithoutAnEndingGetsTheDocumentsEnding()
    {
        QFETCH(bool, otherTypes);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        SavePanelHelper::SavePanelConfig config;
        config.title = QStringLiteral("Save Sequence Diagram");
        config.defaultFileName = QStringLiteral("untitled.msd");
        config.allowedContentTypes = {QStringLiteral("text/plain")};
        config.nameFilters = {QStringLiteral("Sequence diagrams (*.msd)")};
        config.allowsOtherFileTypes = otherTypes;
        config.directory = dir.path();
        SharedAnswer<std::optional<QString>> answer;
        SavePanelHelper::showSavePanel(config, answer.receiver());
        QFileDialog *dialog = typeIntoTheSavePanel(typed);
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QString>(dir.filePath(chosen)));
    }

    // Every road that names a new file gets the ending it proposes for a name whose ending is
    // not one of its kind's, a name with a dot included: a document (Save As, New, New From
    // Template) a diagram ending, an export its own format's. The dialog asks before it
    // replaces the file so named.
    void aNameWithADotGetsTheProposedEnding_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("existing");
        QTest::newRow("Save As, a version number") << "document" << "release-1.2" << "release-1.2.msd" << false;
        QTest::newRow("New, a date") << "document" << "meeting 2024.05.01" << "meeting 2024.05.01.msd" << false;
        QTest::newRow("New From Template, another kind's ending") << "template" << "chart.png" << "chart.png.msd" << false;
        QTest::newRow("Save As, a diagram ending in capitals") << "document" << "flow.PUML" << "flow.PUML" << false;
        QTest::newRow("Save As, a hidden name") << "document" << ".draft" << ".draft.msd" << false;
        QTest::newRow("Save As over the file so named asks") << "document" << "release-1.3" << "release-1.3.msd" << true;
        QTest::newRow("PNG export, a version number") << "png" << "chart.v2" << "chart.v2.png" << false;
        QTest::newRow("SVG export, a document's ending") << "svg" << "flow.msd" << "flow.msd.svg" << false;
        QTest::newRow("PDF export, its own ending") << "pdf" << "flow.v2.pdf" << "flow.v2.pdf" << false;
    }
    void aNameWithADotGetsTheProposedEnding()
    {
        QFETCH(QString, road);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(bool, existing);
        QTemporaryDir dir;
        SavePanelHelper::SavePanelConfig config =
            road == QLatin1String("document")   ? FileOperationsManager::documentSaveConfig(QStringLiteral("untitled.msd"))
            : road == QLatin1String("template") ? FileOperationsManager::documentSaveConfig(QStringLiteral("basic-example-09.msd"))
                                                : SavePanelHelper::makeExportConfig(road, QStringLiteral("flow"));
        config.directory = dir.path();
        if (existing) {
            QFile file(dir.filePath(chosen));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SharedAnswer<std::optional<QString>> answer;
        SavePanelHelper::showSavePanel(config, answer.receiver());
        QFileDialog *dialog = typeIntoTheSavePanel(typed);
        QVERIFY(dialog);
        // The dialog's question runs a loop of its own: it is answered from within it.
        QStringList asked;
        QTimer replace;
        replace.setInterval(50);
        connect(&replace, &QTimer::timeout, this, [&asked]() {
            if (auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked << question->text();
                question->button(QMessageBox::Yes)->click();
            }
        });
        replace.start();
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QString>(dir.filePath(chosen)));
        QCOMPARE(asked.size(), existing ? 1 : 0);
        if (existing)
            QVERIFY2(asked.first().contains(chosen), qPrintable(asked.first()));
    }

    // A name that disguises itself with a bidirectional control shows as it is in the dialog: its
    // row, the name the dialog proposes, and the question before the file is replaced. The row
    // chosen is the file itself.
    void theFileDialogShowsNamesAsTheyAre()
    {
        QTemporaryDir dir;
        const QString disguised = QStringLiteral("safe\u202Edsm.sh.msd");
        const QString written = QStringLiteral("safe\\u{202e}dsm.sh.msd");
        QFile file(dir.filePath(disguised));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sequenceDiagram\n");
        file.close();
        SavePanelHelper::SavePanelConfig config;
        config.title = QStringLiteral("Save Sequence Diagram");
        config.defaultFileName = disguised;
        config.nameFilters = {QStringLiteral("Sequence diagrams (*.msd)")};
        config.directory = dir.path();
        SharedAnswer<std::optional<QString>> answer;
        SavePanelHelper::showSavePanel(config, answer.receiver());
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = QApplication::activeModalWidget() ? qobject_cast<QFileDialog *>(QApplication::activeModalWidget())
                                                                : nullptr));
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(list && name);
        QCOMPARE(name->text(), written);
        // The row, once the folder is read.
        QModelIndex row;
        QTRY_VERIFY((row = list->model()->index(0, 0, list->rootIndex())).isValid());
        QCOMPARE(list->model()->rowCount(list->rootIndex()), 1);
        QCOMPARE(row.data().toString(), written);
        QCOMPARE(row.data(QFileSystemModel::FilePathRole).toString(), dir.filePath(disguised));

        // Chosen, the row is the file, and the dialog asks before it replaces it.
        list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The question runs a loop of its own: it is read and answered from within it.
        QString asked;
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&asked]() {
            if (auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = question->text();
                question->button(QMessageBox::Yes)->click();
            }
        });
        reader.start(20);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        QTRY_VERIFY(answer.has_value());
        reader.stop();
        QVERIFY2(asked.contains(written), qPrintable(asked));
        QVERIFY(!asked.contains(QChar(0x202E)));
        QCOMPARE(*answer, std::optional<QString>(dir.filePath(disguised)));
    }

    // A folder whose name disguises itself shows as it is in "Look in:", in the box and among
    // the folders it offers, which are the folders themselves: going up and back, the file is
    // saved where the user saw it.
    void lookInShowsFoldersAsTheyAre()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("safe\u202Edsm.sh"));
        const QString written = dir.filePath(QStringLiteral("safe\\u{202e}dsm.sh"));
        QVERIFY(QDir().mkpath(folder));
        SavePanelHelper::SavePanelConfig config;
        config.title = QStringLiteral("Save Sequence Diagram");
        config.defaultFileName = QStringLiteral("flow.msd");
        config.nameFilters = {QStringLiteral("Sequence diagrams (*.msd)")};
        config.directory = folder;
        SharedAnswer<std::optional<QString>> answer;
        SavePanelHelper::showSavePanel(config, answer.receiver());
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = QApplication::activeModalWidget() ? qobject_cast<QFileDialog *>(QApplication::activeModalWidget())
                                                                : nullptr));
        auto *lookIn = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"));
        QVERIFY(lookIn);
        QTRY_COMPARE(lookIn->currentText(), written);

        // The user picks the folder above in the popup, by its row, then goes back.
        lookIn->showPopup();
        QAbstractItemView *popup = lookIn->view();
        QTRY_VERIFY(popup->isVisible());
        QModelIndex above;
        for (int i = 0; i < lookIn->count(); ++i) {
            QVERIFY2(!lookIn->itemText(i).contains(QChar(0x202E)), qPrintable(lookIn->itemText(i)));
            if (lookIn->itemText(i) == dir.path())
                above = lookIn->model()->index(i, 0);
        }
        QVERIFY(above.isValid());
        popup->scrollTo(above);
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(above).center());
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(dialog->directory().absolutePath(), dir.path());
        QCOMPARE(lookIn->currentText(), dir.path());
        auto *back = dialog->findChild<QToolButton *>(QStringLiteral("backButton"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(dialog->directory().absolutePath(), folder);
        QTRY_COMPARE(lookIn->currentText(), written);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QString>(folder + QStringLiteral("/flow.msd")));
    }
};

QTEST_MAIN(TestSavePanelHelper)
#include "tst_savepanelhelper.moc"
