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
    };

    using Completion = std::function<void(std::optional<QString>)>;
    using Presenter = std::function<void(const OpenPanelConfig &, QWidget *parent, Completion done)>;

    // The panel for diagram documents: .msd, .sequence and text files; other files allowed.
    static OpenPanelConfig documentConfig();
    static void showOpenPanel(const OpenPanelConfig &config, Completion completion);
    // Replaces the dialog (an empty presenter restores the file dialog).
    static void setPresenter(Presenter presenter);
};
