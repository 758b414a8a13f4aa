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
    };

    using Completion = std::function<void(std::optional<QString>)>;
    // Shows the dialog for the configuration over `parent` (or free-standing) without blocking,
    // and calls `done` once with the chosen path or none.
    using Presenter = std::function<void(const SavePanelConfig &, QWidget *parent, Completion done)>;

    static void showSavePanel(const SavePanelConfig &config, Completion completion);
    static SavePanelConfig makeExportConfig(const QString &format, const QString &defaultFileName);

    // Replaces the dialog (an empty presenter restores the file dialog).
    static void setPresenter(Presenter presenter);
    // The dialog's name filters for a configuration.
    static QStringList nameFilters(const SavePanelConfig &config);

    // The folder a file dialog opens in: the current file's folder, else the last folder a
    // dialog was used in (when it still exists), else the home folder.
    static QString startFolder(const std::optional<QString> &currentFilePath);
    // Remembers the folder of a path chosen in a file dialog.
    static void rememberFolderOf(const QString &chosenPath);
    static inline const QString lastFolderKey = QStringLiteral("com.orvinta.lastPanelFolder");

private:
    static void presentFileDialog(const SavePanelConfig &config, QWidget *parent, Completion done);
};
