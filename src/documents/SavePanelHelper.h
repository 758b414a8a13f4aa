#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Shows the save dialog for a configuration and hands the chosen path (or none) to a
// completion, exactly once, on the main thread. The dialog itself sits behind `Presenter`, so
// tests can answer it.
class SavePanelHelper
{
public:
    struct SavePanelConfig
    {
        QString title;
        QString message;
        QString defaultFileName;
        QStringList allowedContentTypes; // MIME type names
        bool allowsOtherFileTypes = false;
        bool canCreateDirectories = true;
        bool canSelectHiddenExtension = false;
        // Name filters shown first (before those of the content types), e.g. the diagram files.
        QStringList nameFilters;
        // The folder the dialog opens in; empty: the last folder used, else home.
        QString directory;
        // The endings (without the dot) a chosen name keeps; a name ending otherwise (or not at
        // all) gets the default name's ending. Empty: a name without an ending gets it, any
        // other keeps its own.
        QStringList keptEndings;
    };

    using Completion = std::function<void(std::optional<QString>)>;
    // Shows the dialog for the configuration over `parent` (or free-standing) without blocking,
    // and calls `done` once with the chosen path or none.
    using Presenter = std::function<void(const SavePanelConfig &, QWidget *parent, Completion done)>;

    static void showSavePanel(const SavePanelConfig &config, Completion completion);
    // Export opens where the document is, as Save As does (see startFolder).
    static SavePanelConfig makeExportConfig(const QString &format, const QString &defaultFileName,
                                            const std::optional<QString> &currentFilePath = std::nullopt);

    // Replaces the dialog (an empty presenter restores the file dialog).
    static void setPresenter(Presenter presenter);
    // The dialog's name filters for a configuration.
    static QStringList nameFilters(const SavePanelConfig &config);
    // The file a name chosen in the dialog stands for: with the default name's ending when its
    // own is none of `keptEndings` ("release-1.2" is "release-1.2.msd" for a document, "chart.v2"
    // "chart.v2.png" for a PNG). The dialog asks before replacing the file so named.
    static QString withEnding(const QString &chosen, const SavePanelConfig &config);

    // The folder a file dialog opens in: the current file's folder, else the last folder a
    // file was saved in (when it still exists), else the home folder. A folder where a save
    // failed in this run, or one of a pseudo file system (/proc, /sys, /dev), is never chosen:
    // listing it may read files that block. A save dialog (`forSaving`) also passes over
    // folders that cannot be written.
    static QString startFolder(const std::optional<QString> &currentFilePath, bool forSaving = false);
    // Remembers the folder of a file that was just saved; the folder counts as usable again.
    static void rememberFolderOf(const QString &savedPath);
    // The next dialog starts in the folder of `path` (a file the user worked on that is gone),
    // when that folder is there and usable.
    static void preferFolderOf(const QString &path);
    // A save into the folder of this path failed: no dialog starts there until a save in it
    // succeeds.
    static void noteFailedSaveIn(const QString &path);
    // A folder of a pseudo file system, whose files are no documents and may block a reader.
    static bool isPseudoFileSystemFolder(const QString &folder);
    static inline const QString lastFolderKey = QStringLiteral("com.orvinta.lastPanelFolder");

private:
    static void presentFileDialog(const SavePanelConfig &config, QWidget *parent, Completion done);
};
