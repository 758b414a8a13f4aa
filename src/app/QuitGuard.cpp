#include "app/QuitGuard.h"

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "platform/OutsideText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

QString documentName(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("the untitled document")
                          : QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
}

} // namespace

QuitGuard::QuitGuard(AppDelegate *delegate, QWidget *window) : QObject(window), m_delegate(delegate), m_window(window)
{
    window->installEventFilter(this);
    // A quit asked while one is under way (a second Ctrl+Q, a log-out's termination signal)
    // joins it: it neither ends the application under the first nor asks again.
    qApp->installEventFilter(this);
    connect(delegate, &AppDelegate::currentFileSaveEnded, this, [this](bool saved) {
        if (!std::exchange(m_quitAfterSave, false) || !saved)
            return;
        // The saved text is safe: the quit goes on (and asks again for text still unkept).
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

bool QuitGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (m_closing && watched == qApp && event->type() == QEvent::Quit) {
        // The window's closing waits for the keys or for the user's answer; the application
        // ends once that closing lets it, not before.
        consoleLog(QStringLiteral("🚪 A quit asked while the window is closing joins that closing"));
        event->ignore();
        return true;
    }
    if (watched != m_window || event->type() != QEvent::Close || !m_delegate || m_letGo)
        return false;
    if (m_closing) {
        event->ignore();
        return true;
    }
    m_closing = true;
    const QMap<QString, QString> unkept = m_delegate->writeRecoveryCopyOnQuit();
    const bool close = unkept.isEmpty() || ask(unkept);
    m_closing = false;
    if (close)
        return false;
    event->ignore();
    return true;
}

bool QuitGuard::ask(const QMap<QString, QString> &unkept)
{
    QStringList lines;
    for (auto [path, reason] : unkept.asKeyValueRange())
        lines << documentName(path) + QStringLiteral(": ") + reason;
    consoleLog(QStringLiteral("⚠️ Quitting would lose unsaved changes no recovery copy holds: ")
               + lines.join(QStringLiteral("; ")));
    // Save is offered for the current document; other documents are saved by opening them. The
    // answer acts on the document the question named, the one shown as it was asked.
    const CurrentFileKeeper::Document named = m_delegate->currentFileKeeper()->shownDocument();
    const QString current = named.path.value_or(QString());
    const bool currentUnkept = unkept.contains(current);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
                    QStringLiteral("Unsaved changes could not be kept for the next start:\n") + lines.join(QLatin1Char('\n')),
                    QMessageBox::NoButton, m_window);
    box.setInformativeText(currentUnkept ? QStringLiteral("Save them now, or they are lost when the application quits.")
                                         : QStringLiteral("Open and save them, or they are lost when the application quits."));
    OutsideText::showPlain(&box); // file names
    QPushButton *save = currentUnkept ? box.addButton(saveText, QMessageBox::AcceptRole) : nullptr;
    QPushButton *lose = box.addButton(loseText, QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(cancelText, QMessageBox::RejectRole);
    box.setDefaultButton(save ? save : cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (!m_delegate)
        return false;
    if (box.clickedButton() == lose) {
        consoleLog(QStringLiteral("🗑️ Quitting without the unsaved changes of ") + lines.join(QStringLiteral("; ")));
        // The user's choice holds for the rest of this quit (other windows may still refuse it).
        m_letGo = true;
        return true;
    }
    if (save && box.clickedButton() == save) {
        if (!m_delegate->currentFileKeeper()->isShown(named)) {
            // Nothing opens under the question; should another document be shown all the same,
            // its text is not what the question was about.
            QString name = documentName(current);
            name[0] = name[0].toUpper();
            m_delegate->reportFailure(name + QStringLiteral(" was not saved: another document was opened while the question "
                                                       "was open. Nothing was written; the application did not quit."));
            return false;
        }
        m_quitAfterSave = true;
        m_delegate->saveCurrentFile();
    }
    return false;
}
