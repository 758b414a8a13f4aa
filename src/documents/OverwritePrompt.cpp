#include "documents/OverwritePrompt.h"
#include "platform/OutsideText.h"

#include "platform/ConsoleLog.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {

OverwritePrompt::Presenter &presenter()
{
    static OverwritePrompt::Presenter current;
    return current;
}

QWidget *mainWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("orvintaMainWindow").toBool())
            return w;
    return nullptr;
}

} // namespace

void OverwritePrompt::setPresenter(Presenter replacement)
{
    presenter() = std::move(replacement);
}

void OverwritePrompt::ask(const QString &path, const QString &reason, Completion completion)
{
    consoleLog(QStringLiteral("⚠️ Asking before overwriting ") + path + QStringLiteral(": ") + reason);
    auto answered = std::make_shared<bool>(false);
    Completion once = [answered, completion, path](bool overwrite) {
        if (*answered)
            return;
        *answered = true;
        consoleLog((overwrite ? QStringLiteral("💾 Overwriting ") : QStringLiteral("⏭️ Not saving over ")) + path);
        if (completion)
            completion(overwrite);
    };
    if (presenter()) {
        presenter()(path, reason, mainWindow(), once);
        return;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        once(false);
        return;
    }
    presentMessageBox(path, reason, mainWindow(), once);
}

void OverwritePrompt::presentMessageBox(const QString &path, const QString &reason, QWidget *parent, Completion done)
{
    const QString name = OutsideText::oneLine(QFileInfo(path).fileName());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("“") + name + QStringLiteral("” changed on disk"),
                                QStringLiteral("“") + name + QStringLiteral("” changed on disk"), QMessageBox::NoButton,
                                parent);
    box->setInformativeText(reason
                            + QStringLiteral("\n\nOverwrite it with your text, or cancel and keep your edits unsaved?"));
    OutsideText::showPlain(box);
    QPushButton *overwrite = box->addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, overwrite, done](int) {
        done(box->clickedButton() == overwrite);
    });
    // A box that goes away unanswered (its window closed) counts as Cancel.
    QObject::connect(box, &QObject::destroyed, [done]() { done(false); });
    box->open();
}
