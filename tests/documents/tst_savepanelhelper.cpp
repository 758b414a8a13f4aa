// The save dialog's configuration and its one answer on the main thread.
#include "documents/SavePanelHelper.h"

#include <QApplication>
#include <QFileDialog>
#include <QThread>
#include <QtTest>

class TestSavePanelHelper : public QObject
{
    Q_OBJECT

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
        QStringList answers;
        QThread *answeredOn = nullptr;
        QThread *worker = QThread::create([&]() {
            SavePanelHelper::showSavePanel(SavePanelHelper::makeExportConfig(QStringLiteral("svg"), QStringLiteral("D")),
                                           [&](std::optional<QString> path) {
                                               answeredOn = QThread::currentThread();
                                               answers << path.value_or(QStringLiteral("<none>"));
                                           });
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(answers, QStringList{QStringLiteral("/tmp/chosen.svg")});
        QCOMPARE(seenOn, qApp->thread());
        QCOMPARE(answeredOn, qApp->thread());
        QCOMPARE(seenName, QStringLiteral("D.svg"));
    }

    void theFileDialogAnswersNoneWhenCancelled()
    {
        std::optional<QString> answer = QStringLiteral("unset");
        SavePanelHelper::showSavePanel(SavePanelHelper::makeExportConfig(QStringLiteral("png"), QStringLiteral("C")),
                                       [&](std::optional<QString> path) { answer = path; });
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
        QTRY_COMPARE(answer, std::nullopt);
    }
};

QTEST_MAIN(TestSavePanelHelper)
#include "tst_savepanelhelper.moc"
