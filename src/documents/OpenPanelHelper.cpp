#include "documents/OpenPanelHelper.h"

#include "documents/FileDialogNames.h"
#include "documents/MSDDocument.h"
#include "platform/ScreenFit.h"

#include "documents/SavePanelHelper.h"
#include "platform/ShownMainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QStandardPaths>

namespace {
OpenPanelHelper::Presenter &presenter()
{
    static OpenPanelHelper::Presenter instance;
    return instance;
}

} // namespace

OpenPanelHelper::OpenPanelConfig OpenPanelHelper::documentConfig()
{
    OpenPanelConfig config;
    config.nameFilters = {MSDDocument::documentNameFilter(), QStringLiteral("All files (*)")};
    config.allowsOtherFileTypes = true;
    return config;
}

OpenPanelHelper::OpenPanelConfig OpenPanelHelper::accessRequestConfig(const QString &path)
{
    OpenPanelConfig config = documentConfig();
    config.title = QStringLiteral("Permission Required");
    config.message = QStringLiteral("Please grant access to open this file:\n") + QFileInfo(path).fileName();
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isDir())
        config.directory = folder.absoluteFilePath();
    return config;
}

void OpenPanelHelper::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void OpenPanelHelper::showOpenPanel(const OpenPanelConfig &config, Completion completion)
{
    if (presenter()) {
        presenter()(config, shownMainWindow(), std::move(completion));
        return;
    }
    const QString title = config.title.isEmpty() ? QStringLiteral("Open File") : config.title;
    QWidget *parent = shownMainWindow();
    // With a message, the file chooser sits below it inside one window.
    QDialog *window = nullptr;
    QFileDialog *dialog = nullptr;
    if (config.message.isEmpty()) {
        dialog = new QFileDialog(parent, title);
        window = dialog;
    } else {
        window = new QDialog(parent);
        window->setWindowTitle(title);
        auto *column = new QVBoxLayout(window);
        auto *message = new QLabel(config.message);
        message->setObjectName(QStringLiteral("panelMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        column->addWidget(message);
        dialog = new QFileDialog(window, title);
        dialog->setWindowFlags(Qt::Widget);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        column->addWidget(dialog);
        QObject::connect(dialog, &QFileDialog::finished, window, [window](int result) { window->done(result); });
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    FileDialogNames::showVisibly(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile); // one file, never a folder
    dialog->setDirectory(config.directory.isEmpty() ? SavePanelHelper::startFolder(std::nullopt) : config.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters = config.nameFilters;
    if (!config.allowsOtherFileTypes)
        filters.removeAll(QStringLiteral("All files (*)"));
    dialog->setNameFilters(filters);
    window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    ScreenFit::fitDialog(window);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [completion, answered](const QString &path) {
        *answered = true;
        completion(path);
    });
    QObject::connect(window, &QDialog::finished, window, [completion, answered](int) {
        if (!*answered) {
            *answered = true;
            completion(std::nullopt);
        }
    });
    window->open();
}
