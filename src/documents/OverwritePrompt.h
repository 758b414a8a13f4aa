#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks whether a save may write over a file that changed on disk (or was replaced) since the
// application last read or wrote it: Overwrite, or Cancel (the default; Escape cancels). The
// question is window-modal over the main window and never blocks; it sits behind `Presenter`
// so tests can answer it. The completion runs exactly once, on the main thread.
class OverwritePrompt
{
public:
    using Completion = std::function<void(bool overwrite)>;
    using Presenter = std::function<void(const QString &path, const QString &reason, QWidget *parent, Completion done)>;

    static void ask(const QString &path, const QString &reason, Completion completion);
    // Replaces the question (an empty presenter restores the message box).
    static void setPresenter(Presenter presenter);

private:
    static void presentMessageBox(const QString &path, const QString &reason, QWidget *parent, Completion done);
};
