// The delegate's commands of the File and Help menus and of the launcher menu.

#include "app/AppDelegate.h"
#include "platform/ConsoleLog.h"
#include "app/DockMenu.h"
#include "app/FileMenuActionsManager.h"
#include "documents/FileOperationsManager.h"
#include "documents/RecentFilesManager.h"
#include "platform/PrivateFiles.h"
#include "platform/DesktopApplications.h"
#include "platform/FileSharing.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceLocator.h"
#include "platform/WebViewJavaScriptHelper.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

void AppDelegate::openFolder()
{
    m_fileMenuActionsManager->openFolder();
}

QString AppDelegate::shareFilePath()
{
    // The copy handed to a share target holds the user's text: it lives in the user's own
    // cache, not in the temporary folder every user of the machine can read.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Sharing/sequence-diagram.msd");
}

void AppDelegate::shareCurrentFile()
{
    WebView *editor = m_fileOperationsManager->sidebarWebView;
    if (!editor)
        return;
    QPointer<AppDelegate> self(this);
    m_fileOperationsManager->readShownEditorText([self](std::optional<QString> text) {
        if (!self || !text)
            return;
        const QString path = shareFilePath();
        QString error;
        if (!PrivateFiles::write(path, text->toUtf8(), &error)) {
            consoleLog(QStringLiteral("Error creating temporary file for sharing: ") + error);
            self->reportFailure(QStringLiteral("The diagram could not be prepared for sharing: ") + error);
            return;
        }
        QWidget *window = QApplication::activeWindow();
        QMenu *menu = FileSharing().makeMenu(path, window, [self](const QString &message) {
            if (self)
                self->reportFailure(message);
        });
        menu->popup(window ? window->mapToGlobal(window->rect().center()) : QCursor::pos());
    });
}

namespace {

void openGuide(AppDelegate *delegate, const QString &name, const QString &missingText)
{
    const QString path = ResourceLocator::webContentPath() + QLatin1Char('/') + name + QStringLiteral(".pdf");
    // Without a program for PDF files the desktop's opener starts, fails and says nothing; the
    // window says it instead.
    if (QFileInfo(path).isFile() && DesktopApplications::hasDefaultApplication(QStringLiteral("application/pdf")) == false) {
        delegate->reportFailure(QStringLiteral("No program is set up to show PDF files, so ") + name
                                + QStringLiteral(".pdf cannot be shown. It is at ") + QDir::toNativeSeparators(path)
                                + QLatin1Char('.'));
        return;
    }
    if (QFileInfo(path).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    if (!QFileInfo(path).isFile()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Help File Not Found"), QStringLiteral("Help File Not Found"),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setInformativeText(missingText);
        box.exec();
        return;
    }
    delegate->reportFailure(QStringLiteral("No program could be started to show ") + name + QStringLiteral(".pdf."));
}

} // namespace

void AppDelegate::openDocumentationGuide()
{
    openGuide(this, QStringLiteral("korvala-pro-documentation"),
              QStringLiteral("The sequence diagram documentation PDF could not be found in the application bundle."));
}

void AppDelegate::openMermaidGuide()
{
    openGuide(this, QStringLiteral("marmaid-documentation"),
              QStringLiteral("The Mermaid documentation PDF could not be found in the application bundle."));
}

void AppDelegate::applicationDockMenu(QMenu *menu)
{
    m_recentFilesManager->loadRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());
    QPointer<AppDelegate> self(this);
    DockMenu::fill(
        menu, m_recentFiles, [self]() { if (self) self->dockMenuNewDocument(); },
        [self](const QString &path) { if (self) self->dockMenuOpenRecentFile(path); });
}

void AppDelegate::dockMenuNewDocument()
{
    newDocument();
}

void AppDelegate::dockMenuOpenRecentFile(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        consoleLog(QStringLiteral("❌ Dock menu: File does not exist: ") + path);
        reportFailure(QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("” no longer exists."));
        return;
    }
    // The Dock is outside the window, so a dialog or question there does not stop the click: the
    // file waits its turn as a file handed over does.
    m_currentFile->openHandedOverFile(path);
}
