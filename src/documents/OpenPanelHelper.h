#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Asks the user for one existing file to open. The dialog sits behind `Presenter`, so tests can
// answer it; the completion runs once, with the chosen path or none.
class OpenPanelHelper
{
public:
    struct OpenPanelConfig
    {
        QStringList nameFilters;
        bool allowsOtherFileTypes = true;
        // The folder the dialog opens in; empty: the last folder used, else home.
        QString directory;
        // The window title ("Open File" when empty) and a text shown above the files.
        QString title;
        QString message;
    };

    using Completion = std::function<void(std::optional<QString>)>;
    using Presenter = std::function<void(const OpenPanelConfig &, QWidget *parent, Completion done)>;

    // The panel for diagram documents: .msd, .sequence and text files; other files allowed.
    static OpenPanelConfig documentConfig();
    // The panel that asks for a file the app may not read: the document panel titled
    // "Permission Required", naming the file, opened in its folder when that exists.
    static OpenPanelConfig accessRequestConfig(const QString &path);
    static void showOpenPanel(const OpenPanelConfig &config, Completion completion);
    // Replaces the dialog (an empty presenter restores the file dialog).
    static void setPresenter(Presenter presenter);
};
