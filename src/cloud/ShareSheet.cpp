#include "cloud/ShareSheet.h"
#include "platform/OutsideText.h"

#include "cloud/CloudSyncManager.h"
#include "cloud/FileSharingDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDialog *openDialog(const QString &fileId, const QString &path, QWidget *window, FileSharingManager *sharing)
{
    auto *dialog = new FileSharingDialog(fileId, QFileInfo(path).fileName(), sharing, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

} // namespace

QString ShareSheet::heldByAnotherFileText(const QString &path, const QString &holder)
{
    return QObject::tr("Another file named %1 is already shared from %2. Rename this file to sync and share it "
                       "on its own.")
        .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(holder).absolutePath()));
}

namespace {

// The width the panel's texts wrap at.
constexpr int textWidth = 380;

// A label whose text wraps at the panel's text width and is shown whole: a window's least size
// does not count how tall a wrapped text is, so the label asks for that height itself.
void wrapWhole(QLabel *label)
{
    label->setWordWrap(true);
    label->setFixedWidth(textWidth);
    label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(textWidth));
}

// Sets a wrapped label's text; its panel grows (or shrinks) to show all of it.
void showText(QLabel *label, const QString &text)
{
    label->setText(text);
    wrapWhole(label);
}

} // namespace

QDialog *ShareSheet::open(const QString &path, QWidget *window, FileSharingManager *sharing, bool unsavedEdits)
{
    if (!sharing)
        sharing = FileSharingManager::shared();
    CloudSyncManager &sync = CloudSyncManager::shared();
    // Only the copy this file holds is ever shown; a copy held by another file of the same name
    // is never offered here.
    if (const auto id = sync.fileIdFor(path))
        return openDialog(*id, path, window, sharing);
    const std::optional<QString> holder = sync.otherHolderOf(path);
    auto *panel = new QDialog(window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(QObject::tr("File Not Synced"));
    panel->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(panel);
    // The panel grows with what it has to say (a failure's reason may take several lines).
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto *title = new QLabel(QObject::tr("File Not Synced"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 3);
    title->setFont(font);
    layout->addWidget(title);
    auto *text = new QLabel(holder ? heldByAnotherFileText(path, *holder)
                                   : QObject::tr("“%1” is not on the server yet. Sync it now to share it.")
                                         .arg(QFileInfo(path).fileName()));
    text->setObjectName(QStringLiteral("message"));
    OutsideText::showPlain(text); // file names
    wrapWhole(text);
    layout->addWidget(text);
    if (unsavedEdits && !holder) {
        auto *note = new QLabel(QObject::tr("“%1” has edits that are not saved. Sync Now sends the file as last "
                                            "saved; the edits reach the server when you save them.")
                                    .arg(QFileInfo(path).fileName()));
        note->setObjectName(QStringLiteral("unsavedEdits"));
        OutsideText::showPlain(note);
        wrapWhole(note);
        layout->addWidget(note);
    }
    auto *status = new QLabel;
    status->setObjectName(QStringLiteral("status"));
    OutsideText::showPlain(status);
    wrapWhole(status);
    layout->addWidget(status);
    auto *buttons = new QDialogButtonBox;
    if (holder) {
        buttons->addButton(QDialogButtonBox::Close);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
        panel->show();
        return panel;
    }
    QPushButton *syncNow = buttons->addButton(QObject::tr("Sync Now"), QDialogButtonBox::AcceptRole);
    syncNow->setObjectName(QStringLiteral("syncNow"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
    QPointer<QDialog> guard(panel);
    QPointer<QWidget> parent(window);
    QPointer<FileSharingManager> client(sharing);
    QObject::connect(syncNow, &QPushButton::clicked, panel, [guard, parent, path, syncNow, status, client]() {
        syncNow->setEnabled(false);
        showText(status, QObject::tr("Syncing…"));
        CloudSyncManager::shared().forceSyncFile(path, [guard, parent, path, syncNow, status, client](
                                                           CloudSyncManager::Failure failure) {
            if (!guard)
                return;
            if (const auto id = CloudSyncManager::shared().fileIdFor(path); id && client) {
                guard->accept();
                openDialog(*id, path, parent, client);
                return;
            }
            // Another file may have taken the name meanwhile: say so and offer no retry.
            if (const auto other = CloudSyncManager::shared().otherHolderOf(path)) {
                showText(status, heldByAnotherFileText(path, *other));
                return;
            }
            syncNow->setEnabled(true);
            // The reason as the sync manager knows it (a server that did not answer, a refused
            // sign-in, a file that cannot be read).
            showText(status, QObject::tr("The file could not be synced: %1")
                                 .arg(OutsideText::oneLine(failure.value_or(QObject::tr("the server has no copy of it.")))));
        });
    });
    panel->show();
    return panel;
}
