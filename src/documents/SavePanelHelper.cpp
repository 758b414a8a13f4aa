#include "documents/SavePanelHelper.h"

#include "platform/ConsoleLog.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QWidget>

namespace {

SavePanelHelper::Presenter &presenter()
{
    static SavePanelHelper::Presenter current;
    return current;
}

} // namespace

void SavePanelHelper::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

QStringList SavePanelHelper::nameFilters(const SavePanelConfig &config)
{
    QStringList filters = config.nameFilters;
    QMimeDatabase mimes;
    for (const QString &name : config.allowedContentTypes) {
        const QMimeType type = mimes.mimeTypeForName(name);
        if (type.isValid() && !type.globPatterns().isEmpty() && !config.nameFilters.isEmpty())
            continue; // the given filters already cover the documents
        if (type.isValid() && !type.globPatterns().isEmpty())
            filters << type.filterString();
    }
    if (config.allowsOtherFileTypes || filters.isEmpty())
        filters << QStringLiteral("All files (*)");
    return filters;
}

void SavePanelHelper::showSavePanel(const SavePanelConfig &config, Completion completion)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app)) {
        consoleLog(QStringLiteral("❌ [NSSavePanel] NSApp is not running!"));
        if (completion)
            completion(std::nullopt);
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [config, completion]() { showSavePanel(config, completion); },
                                  Qt::QueuedConnection);
        return;
    }
    QWidget *parent = QApplication::activeWindow();
    if (!parent) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property("orvintaMainWindow").toBool()) {
                parent = w;
                break;
            }
    }
    // Exactly one answer, whatever the presenter does.
    auto answered = std::make_shared<bool>(false);
    Completion once = [answered, completion](std::optional<QString> path) {
        if (*answered)
            return;
        *answered = true;
        if (completion)
            completion(path);
    };
    if (presenter())
        presenter()(config, parent, once);
    else
        presentFileDialog(config, parent, once);
}

void SavePanelHelper::presentFileDialog(const SavePanelConfig &config, QWidget *parent, Completion done)
{
    auto *dialog = new QFileDialog(parent, config.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters(config));
    dialog->setDirectory(config.directory.isEmpty() ? startFolder(std::nullopt) : config.directory);
    dialog->selectFile(config.defaultFileName);
    // The dialog has no message line of its own; the message shows as its tool tip.
    dialog->setToolTip(config.message);
    if (!config.canCreateDirectories)
        dialog->setOption(QFileDialog::ReadOnly, true);
    const QString suffix = QFileInfo(config.defaultFileName).suffix();
    if (!suffix.isEmpty() && !config.allowsOtherFileTypes)
        dialog->setDefaultSuffix(suffix);
    if (parent)
        dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            rememberFolderOf(chosen.first());
            done(chosen.first());
        }
        else
            done(std::nullopt);
    });
    dialog->open();
}

QString SavePanelHelper::startFolder(const std::optional<QString> &currentFilePath)
{
    if (currentFilePath) {
        const QString folder = QFileInfo(*currentFilePath).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    const QString last = Preferences::standard().stringValue(lastFolderKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void SavePanelHelper::rememberFolderOf(const QString &chosenPath)
{
    Preferences::standard().setValue(lastFolderKey, QFileInfo(chosenPath).absolutePath());
}

SavePanelHelper::SavePanelConfig SavePanelHelper::makeExportConfig(const QString &format, const QString &defaultFileName)
{
    const QString lower = format.toLower();
    QString type = QStringLiteral("text/plain");
    if (lower == QLatin1String("svg"))
        type = QStringLiteral("image/svg+xml");
    else if (lower == QLatin1String("png"))
        type = QStringLiteral("image/png");
    else if (lower == QLatin1String("pdf"))
        type = QStringLiteral("application/pdf");
    const QString suffix = QLatin1Char('.') + lower;
    const QString name = defaultFileName.endsWith(suffix) ? defaultFileName : defaultFileName + suffix;
    SavePanelConfig config;
    config.title = QStringLiteral("Export Sequence Diagram");
    config.message = QStringLiteral("Choose a location to export the file");
    config.defaultFileName = name;
    config.allowedContentTypes = {type};
    config.allowsOtherFileTypes = false;
    config.canCreateDirectories = true;
    config.canSelectHiddenExtension = false;
    return config;
}
