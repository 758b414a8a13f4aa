#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks whether a save may write over a file that changed on disk (or was replaced) since the
// application last read or wrote it: Overwrite, or Cancel (the default; Escape cancels). The
// question shows over the main window, modal to every window of the application (any of them
// can change the document), and never blocks the event loop; it sits behind `Presenter`
// so tests can answer it. The completion runs exactly once, on the main thread.
// The same question asks before a row that now leads to another file than the one chosen there
// is opened: Open, or Cancel (the document shown stays).
//
// One question at a time, whoever asks (a page may ask for saves in a loop): a question about
// another file waits until the one shown is answered, and a further save of a file that is
// asked about already (shown or waiting) is refused at once, as Cancel.
class OverwritePrompt
{
public:
    using Completion = std::function<void(bool overwrite)>;
    // What the answer lets go ahead: the save over the file, or the opening of what it leads to.
    enum class Step { overwrite, open };
    using Presenter = std::function<void(const QString &path, const QString &reason, QWidget *parent, Completion done)>;

    static void ask(const QString &path, const QString &reason, Completion completion, Step step = Step::overwrite);
    // Replaces the question (an empty presenter restores the message box). Questions waiting are
    // answered Cancel; the one shown is still answered, and the next comes from the new one.
    static void setPresenter(Presenter presenter);

private:
    static void presentNext();
    static void presentMessageBox(const QString &path, const QString &reason, Step step, QWidget *parent, Completion done);
};
