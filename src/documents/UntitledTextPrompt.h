#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks, before a file opens over the untitled document's unsaved text, what becomes of that
// text: Save… (Save As, then the file opens), Don't Save (the user lets it go), or Cancel (the
// default; Escape cancels: the text stays shown and nothing opens). The question shows over the
// main window, modal to every window of the application (any of them can change the document),
// and never blocks the event loop; it sits behind `Presenter` so tests can answer it. The
// completion runs exactly once, on the main thread; without a window system the answer is
// Cancel.
class UntitledTextPrompt
{
public:
    enum class Answer { save, dontSave, cancel };
    using Completion = std::function<void(Answer answer)>;
    // `opening`: the file that is to open.
    using Presenter = std::function<void(const QString &opening, QWidget *parent, Completion done)>;

    static inline const QString saveText = QStringLiteral("Save…");
    static inline const QString dontSaveText = QStringLiteral("Don't Save");
    static inline const QString cancelText = QStringLiteral("Cancel");

    static void ask(const QString &opening, Completion completion);
    // Replaces the question (an empty presenter restores the message box).
    static void setPresenter(Presenter presenter);

private:
    static void presentMessageBox(const QString &opening, QWidget *parent, Completion done);
};
