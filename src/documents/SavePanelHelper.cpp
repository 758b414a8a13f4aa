/*
 * Presents the save dialog and picks the folder it opens in. showSavePanel moves to the main
 * thread and wraps the completion so it answers once. It then hands the configuration to the
 * installed presenter, or to presentFileDialog, which builds a self-deleting EndingSaveDialog.
 * Choosing a folder reads two pieces of state, both keyed through folderKey: the last saved-in
 * folder in Preferences, and an in-process set of folders where saves failed. rememberFolderOf
 * clears a failure and noteFailedSaveIn records one.
 */
#include "documents/SavePanelHelper.h"

#include "documents/FileDialogNames.h"
#include "platform/ScreenFit.h"
#include "platform/ShownMainWindow.h"

#include "platform/ConsoleLog.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QWidget>

namespace {

// An empty presenter means the real file dialog is shown; showSavePanel tests it for that.
SavePanelHelper::Presenter &presenter()
{
    static SavePanelHelper::Presenter current;
    return current;
}

// Folders where a save failed in this run.
QSet<QString> &failedFolders()
{
    // Held only in memory for the process, so every failure is forgotten on restart.
    static QSet<QString> folders;
    return folders;
}

QString folderKey(const QString &folder)
{
    // canonicalFilePath resolves links but is empty for a path that does not exist, so a removed
    // folder falls back to its cleaned absolute path: "/tmp/a/../b" gives "/tmp/b".
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// A folder a dialog may open in: it exists, no save failed there, and listing it reads no
// file that may block.
bool isUsableStartFolder(const QString &folder, bool forSaving = false)
{
    // Writability is checked only for a save dialog; an open dialog may start in a read-only
    // folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !failedFolders().contains(folderKey(folder))
           && !SavePanelHelper::isPseudoFileSystemFolder(folder) && (!forSaving || QFileInfo(folder).isWritable());
}

// The save dialog, which gives a chosen name its ending before it looks for a file of that name
// (its own default ending is added only to a name without any dot).
class EndingSaveDialog : public QFileDialog
{
public:
    EndingSaveDialog(QWidget *parent, SavePanelHelper::SavePanelConfig config)
        : QFileDialog(parent, config.title), m_config(std::move(config))
    {
    }

    // The name field is rewritten before the base accept runs, so the overwrite question and
    // selectedFiles both see the name with its ending. A name in the shown folder is written back
    // as a bare file name, and one elsewhere as a full path.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Only a single file that is not a folder is changed; without a name field the choice
        // passes on unchanged.
        if (chosen.size() == 1 && name && !QFileInfo(chosen.first()).isDir()) {
            const QString named = SavePanelHelper::withEnding(chosen.first(), m_config);
            if (named != chosen.first())
                name->setText(QFileInfo(named).absolutePath() == directory().absolutePath() ? QFileInfo(named).fileName()
                                                                                           : named);
        }
        QFileDialog::accept();
    }

private:
    SavePanelHelper::SavePanelConfig m_config;
};

} // namespace

QString SavePanelHelper::withEnding(const QString &chosen, const SavePanelConfig &config)
{
    // With no ending on the default name, or an empty file name, the choice is returned as it is.
    const QString proposed = QFileInfo(config.defaultFileName).suffix();
    const QString name = QFileInfo(chosen).fileName();
    if (proposed.isEmpty() || name.isEmpty())
        return chosen;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot that begins the name (a hidden file's) begins no ending.
    const QString ending = dot > 0 ? name.mid(dot + 1) : QString();
    // With keptEndings {"png"} and default "chart.png": "chart.v2" has ending "v2", which is not
    // kept, so it gives "chart.v2.png". ".hidden" has its dot at 0, so it gives ".hidden.png", and
    // "chart.PNG" stays as it is because the check ignores case.
    if (!ending.isEmpty() && (config.keptEndings.isEmpty() || config.keptEndings.contains(ending, Qt::CaseInsensitive)))
        return chosen;
    return chosen + QLatin1Char('.') + proposed;
}

void SavePanelHelper::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

QStringList SavePanelHelper::nameFilters(const SavePanelConfig &config)
{
    // The configuration's own filters come first. A content type adds its MIME filter only when no
    // filters were given, and a type that is unknown or has no glob patterns adds nothing.
    QStringList filters = config.nameFilters;
    QMimeDatabase mimes;
    for (const QString &name : config.allowedContentTypes) {
        const QMimeType type = mimes.mimeTypeForName(name);
        if (type.isValid() && !type.globPatterns().isEmpty() && !config.nameFilters.isEmpty())
            continue; // the given filters already cover the documents
        if (type.isValid() && !type.globPatterns().isEmpty())
            filters << type.filterString();
    }
    // The result is never empty. Export of "txt" gives text/plain with the filter "Sequence
    // diagrams (*.txt)", so the list holds only that filter.
    if (config.allowsOtherFileTypes || filters.isEmpty())
        filters << QStringLiteral("All files (*)");
    return filters;
}

void SavePanelHelper::showSavePanel(const SavePanelConfig &config, Completion completion)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without a QApplication no widget can be shown, so the completion is answered with none at
    // once.
    if (!qobject_cast<QApplication *>(app)) {
        consoleLog(QStringLiteral("❌ [NSSavePanel] NSApp is not running!"));
        if (completion)
            completion(std::nullopt);
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        // The config and completion are copied into the queued call, which returns at once; the
        // answer arrives later on the main thread.
        QMetaObject::invokeMethod(app, [config, completion]() { showSavePanel(config, completion); },
                                  Qt::QueuedConnection);
        return;
    }
    QWidget *parent = QApplication::activeWindow();
    // This may still be null, and the dialog is then shown free-standing.
    if (!parent)
        parent = shownMainWindow();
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
    auto *dialog = new EndingSaveDialog(parent, config);
    // The dialog owns itself; the finished handler uses it as context, so both are removed
    // together.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters(config));
    FileDialogNames::showVisibly(dialog);
    // An empty directory falls back to startFolder for saving with no current file: the last
    // folder used, else home.
    dialog->setDirectory(config.directory.isEmpty() ? startFolder(std::nullopt, true) : config.directory);
    dialog->selectFile(FileDialogNames::proposedName(config.defaultFileName));
    // The dialog has no message line of its own; the message shows as its tool tip.
    dialog->setToolTip(config.message);
    if (!config.canCreateDirectories)
        dialog->setOption(QFileDialog::ReadOnly, true);
    // A name typed without an ending gets the proposed name's (a document's ".msd"), also where
    // other types are allowed; a name with an ending of its own keeps it.
    const QString suffix = QFileInfo(config.defaultFileName).suffix();
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);
    if (parent)
        dialog->setWindowModality(Qt::WindowModal);
    ScreenFit::fitDialog(dialog);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Both a rejection and an accepted empty selection answer none.
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(chosen.first());
        else
            done(std::nullopt);
    });
    // open() returns at once; the answer comes only through finished.
    dialog->open();
}

QString SavePanelHelper::startFolder(const std::optional<QString> &currentFilePath, bool forSaving)
{
    // The current file's own folder comes first, then the remembered one, then home. Home is
    // returned even when unusable, so the result is never empty.
    if (currentFilePath) {
        const QString folder = QFileInfo(*currentFilePath).absolutePath();
        if (isUsableStartFolder(folder, forSaving))
            return folder;
    }
    const QString last = Preferences::standard().stringValue(lastFolderKey);
    if (isUsableStartFolder(last, forSaving))
        return last;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void SavePanelHelper::rememberFolderOf(const QString &savedPath)
{
    const QString folder = QFileInfo(savedPath).absolutePath();
    // The failure mark is cleared first, so a folder that once failed can become a start folder
    // again. Pseudo-file-system folders are never stored.
    failedFolders().remove(folderKey(folder));
    if (!isPseudoFileSystemFolder(folder))
        Preferences::standard().setValue(lastFolderKey, folder);
}

void SavePanelHelper::preferFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Unlike rememberFolderOf, a missing, failed or pseudo folder is not stored, and its failure
    // mark stays.
    if (isUsableStartFolder(folder))
        Preferences::standard().setValue(lastFolderKey, folder);
}

void SavePanelHelper::noteFailedSaveIn(const QString &path)
{
    // The folder of the path is recorded, not the file, so every save into it is affected.
    failedFolders().insert(folderKey(QFileInfo(path).absolutePath()));
}

bool SavePanelHelper::isPseudoFileSystemFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // Both the canonical path and the plain one are tested, so a link into /proc and a path of a
    // missing folder are caught. "/proc/self" matches through the '/' prefix; "/procx" does not.
    for (const QString &place : {folderKey(folder), QDir::cleanPath(QFileInfo(folder).absoluteFilePath())})
        for (const char *root : {"/proc", "/sys", "/dev"})
            if (place == QLatin1String(root) || place.startsWith(QLatin1String(root) + QLatin1Char('/')))
                return true;
    // Mounted elsewhere: told by the kind of file system.
    static const QSet<QByteArray> pseudo{"proc",     "sysfs",   "devtmpfs", "devpts",      "debugfs",
                                         "tracefs",  "cgroup",  "cgroup2",  "securityfs",  "pstore",
                                         "bpf",      "configfs", "fusectl", "binfmt_misc", "efivarfs",
                                         "mqueue",   "nsfs",    "rpc_pipefs"};
    // QStorageInfo looks up the mount that holds the folder; when none is found the folder counts
    // as an ordinary one.
    const QStorageInfo storage(folder);
    return storage.isValid() && pseudo.contains(storage.fileSystemType());
}

SavePanelHelper::SavePanelConfig SavePanelHelper::makeExportConfig(const QString &format, const QString &defaultFileName,
                                                                   const std::optional<QString> &currentFilePath)
{
    // A format other than svg, png or pdf is treated as text/plain.
    const QString lower = format.toLower();
    QString type = QStringLiteral("text/plain");
    if (lower == QLatin1String("svg"))
        type = QStringLiteral("image/svg+xml");
    else if (lower == QLatin1String("png"))
        type = QStringLiteral("image/png");
    else if (lower == QLatin1String("pdf"))
        type = QStringLiteral("application/pdf");
    const QString suffix = QLatin1Char('.') + lower;
    // endsWith is case-sensitive: "flow" gives "flow.svg", and "flow.SVG" gives "flow.SVG.svg".
    const QString name = defaultFileName.endsWith(suffix) ? defaultFileName : defaultFileName + suffix;
    SavePanelConfig config;
    config.title = QStringLiteral("Export Sequence Diagram");
    config.message = QStringLiteral("Choose a location to export the file");
    config.defaultFileName = name;
    config.allowedContentTypes = {type};
    // The editor's text goes into a diagram file of that kind, not any plain text file.
    if (type == QLatin1String("text/plain"))
        config.nameFilters = {QStringLiteral("Sequence diagrams (*") + suffix + QLatin1Char(')')};
    config.allowsOtherFileTypes = false;
    config.canCreateDirectories = true;
    config.canSelectHiddenExtension = false;
    // The export opens in the current document's folder when it is usable and writable.
    config.directory = startFolder(currentFilePath, true);
    // An export keeps its own format's ending.
    config.keptEndings = {lower};
    return config;
}
