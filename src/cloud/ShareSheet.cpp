#include "cloud/ShareSheet.h"

#include "cloud/CloudSyncManager.h"
#include "cloud/FileSharingDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void openDialog(const QString &fileId, const QString &path, QWidget *window)
{
    auto *dialog = new FileSharingDialog(fileId, QFileInfo(path).fileName(), FileSharingManager::shared(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace

void ShareSheet::open(const QString &path, QWidget *window)
{
    CloudSyncManager &sync = CloudSyncManager::shared();
    if (const auto id = sync.fileIdFor(path)) {
        openDialog(*id, path, window);
        return;
    }
    auto *panel = new QDialog(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(QObject::tr("File Not Synced"));
    panel->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(panel);
    auto *title = new QLabel(QObject::tr("File Not Synced"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 3);
    title->setFont(font);
    layout->addWidget(title);
    auto *text = new QLabel(QObject::tr("“%1” is not on the server yet. Sync it now to share it.").arg(QFileInfo(path).fileName()));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *status = new QLabel;
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *buttons = new QDialogButtonBox;
    QPushButton *syncNow = buttons->addButton(QObject::tr("Sync Now"), QDialogButtonBox::AcceptRole);
    syncNow->setObjectName(QStringLiteral("syncNow"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
    QPointer<QDialog> guard(panel);
    QPointer<QWidget> parent(window);
    QObject::connect(syncNow, &QPushButton::clicked, panel, [guard, parent, path, syncNow, status]() {
        syncNow->setEnabled(false);
        status->setText(QObject::tr("Syncing…"));
        CloudSyncManager::shared().forceSyncFile(path, [guard, parent, path, syncNow, status]() {
            if (!guard)
                return;
            if (const auto id = CloudSyncManager::shared().fileIdFor(path)) {
                guard->accept();
                openDialog(*id, path, parent);
                return;
            }
            syncNow->setEnabled(true);
            status->setText(QObject::tr("The file could not be synced. Check that you are signed in and try again."));
        });
    });
    panel->show();
}
