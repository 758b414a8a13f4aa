#include "documents/OverwritePrompt.h"
#include "platform/OutsideText.h"

#include "platform/ConsoleLog.h"
#include "platform/ShownMainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

OverwritePrompt::Presenter &presenter()
{
    static OverwritePrompt::Presenter current;
    return current;
}

// One question at a time: a save (often a page's, asked for in a loop) never stacks questions.
struct Question
{
    QString path;
    QString reason;
    OverwritePrompt::Completion completion;
    OverwritePrompt::Step step;
};
struct Questions
{
    std::optional<QString> open; // the file the question shown is about
    QList<Question> waiting;
    int generation = 0; // a new presenter starts afresh: answers of the old one change nothing
};

Questions &questions()
{
    static Questions state;
    return state;
}

} // namespace

void OverwritePrompt::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
    Questions &state = questions();
    const QList<Question> waiting = std::exchange(state.waiting, {});
    state.open.reset();
    ++state.generation;
    for (const Question &question : waiting)
        if (question.completion)
            question.completion(false);
}

void OverwritePrompt::ask(const QString &path, const QString &reason, Completion completion, Step step)
{
    Questions &state = questions();
    const bool asked = (state.open && *state.open == path)
                       || std::any_of(state.waiting.cbegin(), state.waiting.cend(),
                                      [&path](const Question &question) { return question.path == path; });
    if (asked) {
        // The answer to the question about this file decides; this save is refused.
        consoleLog(QStringLiteral("⏭️ Not saving over ") + path + QStringLiteral(": the user is already asked about it"));
        if (completion)
            completion(false);
        return;
    }
    state.waiting.append({path, reason, std::move(completion), step});
    presentNext();
}

void OverwritePrompt::presentNext()
{
    Questions &state = questions();
    if (state.open || state.waiting.isEmpty())
        return;
    const Question question = state.waiting.takeFirst();
    state.open = question.path;
    const int generation = state.generation;
    const bool opening = question.step == Step::open;
    consoleLog((opening ? QStringLiteral("⚠️ Asking before opening ") : QStringLiteral("⚠️ Asking before overwriting "))
               + question.path + QStringLiteral(": ") + question.reason);
    auto answered = std::make_shared<bool>(false);
    Completion once = [answered, generation, completion = question.completion, path = question.path, opening](bool overwrite) {
        if (*answered)
            return;
        *answered = true;
        if (opening)
            consoleLog((overwrite ? QStringLiteral("📂 Opening ") : QStringLiteral("⏭️ Not opening ")) + path);
        else
            consoleLog((overwrite ? QStringLiteral("💾 Overwriting ") : QStringLiteral("⏭️ Not saving over ")) + path);
        const bool current = generation == questions().generation;
        if (current)
            questions().open.reset();
        if (completion)
            completion(overwrite);
        // The next question waits until this one is answered.
        if (current)
            presentNext();
    };
    if (presenter()) {
        presenter()(question.path, question.reason, shownMainWindow(), once);
        return;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        once(false);
        return;
    }
    presentMessageBox(question.path, question.reason, question.step, shownMainWindow(), once);
}

void OverwritePrompt::presentMessageBox(const QString &path, const QString &reason, Step step, QWidget *parent,
                                        Completion done)
{
    const QString name = OutsideText::oneLine(QFileInfo(path).fileName());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("“") + name + QStringLiteral("” changed on disk"),
                                QStringLiteral("“") + name + QStringLiteral("” changed on disk"), QMessageBox::NoButton,
                                parent);
    const bool opening = step == Step::open;
    box->setInformativeText(reason
                            + (opening ? QStringLiteral("\n\nOpen what it leads to now, or cancel and keep the document shown?")
                                       : QStringLiteral("\n\nOverwrite it with your text, or cancel and keep your edits unsaved?")));
    OutsideText::showPlain(box);
    QPushButton *overwrite = box->addButton(opening ? QStringLiteral("Open") : QStringLiteral("Overwrite"),
                                            opening ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Every window that can change the document waits for the answer: the main window with its
    // editor, and the assistant's, whose requests change it too. (QDialog::open would make it
    // modal to its parent alone.)
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, overwrite, done](int) {
        done(box->clickedButton() == overwrite);
    });
    // A box that goes away unanswered (its window closed) counts as Cancel.
    QObject::connect(box, &QObject::destroyed, [done]() { done(false); });
    box->show();
}
