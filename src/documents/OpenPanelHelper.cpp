#include "documents/OpenPanelHelper.h"

#include "documents/SavePanelHelper.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {
OpenPanelHelper::Presenter &presenter()
{
    static OpenPanelHelper::Presenter instance;
    return instance;
}

QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("orvintaMainWindow").toBool())
            return w;
    return nullptr;
}
} // namespace

OpenPanelHelper::OpenPanelConfig OpenPanelHelper::documentConfig()
{
    return {{QStringLiteral("Sequence diagrams (*.msd *.sequence *.txt)"), QStringLiteral("All files (*)")}, true};
}

void OpenPanelHelper::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void OpenPanelHelper::showOpenPanel(const OpenPanelConfig &config, Completion completion)
{
    if (presenter()) {
        presenter()(config, mainWindow(), std::move(completion));
        return;
    }
    auto *dialog = new QFileDialog(mainWindow(), QStringLiteral("Open File"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile); // one file, never a folder
    dialog->setDirectory(config.directory.isEmpty() ? SavePanelHelper::startFolder(std::nullopt) : config.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters = config.nameFilters;
    if (!config.allowsOtherFileTypes)
        filters.removeAll(QStringLiteral("All files (*)"));
    dialog->setNameFilters(filters);
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [completion, answered](const QString &path) {
        *answered = true;
        completion(path);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [completion, answered](int) {
        if (!*answered) {
            *answered = true;
            completion(std::nullopt);
        }
    });
    dialog->open();
}
