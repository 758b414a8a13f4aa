/*
 * Puts the question about the untitled document's text to the user through a replaceable presenter
 * or, without one, a message box that does not block, and passes every answer through a wrapper
 * that lets only the first through. ask logs the request, wraps the completion, then uses the
 * installed presenter, answers Cancel at once when there is no widget application, or shows the
 * box. The box reports its clicked button when it finishes and Cancel when it is destroyed; since
 * it deletes itself on close, both happen, and the wrapper drops the second.
 */
#include "documents/UntitledTextPrompt.h"

#include "platform/ConsoleLog.h"
#include "platform/OutsideText.h"
#include "platform/ShownMainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <utility>

namespace {

UntitledTextPrompt::Presenter &presenter()
{
    // A function-local static, built on first use and empty until setPresenter installs one.
    static UntitledTextPrompt::Presenter current;
    return current;
}

} // namespace

void UntitledTextPrompt::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void UntitledTextPrompt::ask(const QString &opening, Completion completion)
{
    consoleLog(QStringLiteral("⚠️ Asking what becomes of the untitled document's text before opening ") + opening);
    // Shared, so every copy of the wrapper (held by the presenter, or by the box's finished and
    // destroyed handlers) sees the same flag.
    auto answered = std::make_shared<bool>(false);
    Completion once = [answered, completion = std::move(completion)](Answer answer) {
        if (std::exchange(*answered, true))
            return;
        if (completion)
            completion(answer);
    };
    if (presenter()) {
        presenter()(opening, shownMainWindow(), once);
        return;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        once(Answer::cancel);
        return;
    }
    presentMessageBox(opening, shownMainWindow(), once);
}

void UntitledTextPrompt::presentMessageBox(const QString &opening, QWidget *parent, Completion done)
{
    const QString name = OutsideText::oneLine(QFileInfo(opening).fileName());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
                                QStringLiteral("Do you want to save the untitled document before opening “") + name
                                    + QStringLiteral("”?"),
                                QMessageBox::NoButton, parent);
    box->setInformativeText(QStringLiteral("Its text is lost if you don't save it."));
    OutsideText::showPlain(box);
    QPushButton *save = box->addButton(saveText, QMessageBox::AcceptRole);
    QPushButton *dontSave = box->addButton(dontSaveText, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(cancelText, QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so Enter or Escape never lets the text go.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Every window that can change the document waits for the answer: the main window with its
    // editor, and the assistant's, whose requests open files too.
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, save, dontSave, done](int) {
        const QAbstractButton *clicked = box->clickedButton();
        done(clicked == save ? Answer::save : clicked == dontSave ? Answer::dontSave : Answer::cancel);
    });
    // A box that goes away unanswered (its window closed) counts as Cancel.
    QObject::connect(box, &QObject::destroyed, [done]() { done(Answer::cancel); });
    box->show();
}
