#include "mainwindow/WindowDropHandler.h"

#include "documents/FilePathResolver.h"
#include "mainwindow/MainWindowHost.h"
#include "platform/ConsoleLog.h"
#include "platform/OutsideFileDrop.h"
#include "platform/PageDragSource.h"
#include "sidebar/FileListHost.h"
#include "sidebar/FolderImporter.h"
#include "sidebar/SidebarDrag.h"
#include "sidebar/VirtualFolderManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

WindowDropHandler::WindowDropHandler(MainWindowHost *host, FileListHost *fileList, QObject *parent)
    : QObject(parent), m_host(host), m_fileList(fileList)
{
}

WindowDropHandler::~WindowDropHandler()
{
    m_cancelScans->store(true);
}

bool WindowDropHandler::carriesLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

void WindowDropHandler::dragOver(QDragMoveEvent *event)
{
    if (carriesLocalFiles(event->mimeData()) && !PageDragSource::startedInAPage(event))
        OutsideFileDrop::accept(event);
    else
        event->ignore();
}

void WindowDropHandler::drop(QDropEvent *event)
{
    if (PageDragSource::startedInAPage(event)) {
        consoleLog(QStringLiteral("🚫 Ignored a drop dragged out of one of the application's pages: it brings no files"));
        event->ignore();
        return;
    }
    // The files stay where they are: the drop is never answered as a move.
    if (OutsideFileDrop::action(event) != Qt::IgnoreAction && handleDrop(event->mimeData()))
        OutsideFileDrop::accept(event);
    else
        OutsideFileDrop::refuse(event);
}

bool WindowDropHandler::eventFilter(QObject *watched, QEvent *event)
{
    // The pages take no drops themselves; files dropped on them come to the window.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        dragOver(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::Drop:
        drop(static_cast<QDropEvent *>(event));
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowDropHandler::handleDrop(const QMimeData *data)
{
    if (!carriesLocalFiles(data))
        return false;
    QList<DroppedItem> items;
    QStringList gone;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) {
            gone.append(QDir::cleanPath(info.absoluteFilePath()));
            continue;
        }
        items.append({QDir::cleanPath(info.absoluteFilePath()), info.isDir()});
    }
    // What the drop named but is no longer there (moved or deleted meanwhile) is said.
    if (!gone.isEmpty() && m_host)
        m_host->showNotice(goneNotice(gone));
    // Folders are scanned away from the window, which stays responsive; the import and the
    // opening run here once the scans are done.
    QList<QString> folders;
    for (const DroppedItem &item : std::as_const(items))
        if (item.isFolder)
            folders.append(item.path);
    if (folders.isEmpty()) {
        QTimer::singleShot(0, this, [this, items]() { importDroppedItems(items, {}); });
        return true;
    }
    QPointer<WindowDropHandler> self(this);
    auto cancel = m_cancelScans;
    QThreadPool::globalInstance()->start([self, cancel, items, folders]() {
        QHash<QString, FolderScanner::Result> scans;
        for (const QString &folder : folders) {
            if (cancel->load())
                return;
            scans.insert(folder, FolderScanner::scanFolderForDiagramFiles(folder, FolderScanner::defaultMaxDepth,
                                                                          FolderScanner::defaultMaxCount, cancel.get()));
        }
        QMetaObject::invokeMethod(qApp, [self, cancel, items, scans]() {
            if (!self || cancel->load())
                return;
            self->importDroppedItems(items, scans);
        }, Qt::QueuedConnection);
    });
    return true;
}

QString WindowDropHandler::goneNotice(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
    return names.join(QStringLiteral(", ")) + QStringLiteral(" dropped from ")
           + QDir::toNativeSeparators(QFileInfo(paths.first()).absolutePath())
           + (paths.size() == 1 ? QStringLiteral(" was not added: it is no longer there.")
                                : QStringLiteral(" were not added: they are no longer there."));
}

QString WindowDropHandler::leftOutNotice(const QStringList &paths)
{
    return SidebarDrag::leftOutNotice(paths, false);
}

void WindowDropHandler::importDroppedItems(const QList<DroppedItem> &items,
                                           const QHash<QString, FolderScanner::Result> &scans)
{
    if (!m_host || !m_fileList)
        return;
    // The bookmarks of the files and folders dropped are stored once for the whole drop.
    const FilePathResolver::Batch bookmarks;
    QStringList openList;
    QSet<QString> seen;
    QStringList leftOut;
    for (const DroppedItem &item : items) {
        if (item.isFolder || seen.contains(item.path))
            continue;
        seen.insert(item.path);
        // Only a regular file is a document: a pipe named like one is never opened. A file
        // dropped is the user's choice, as one opened is: it keeps what it leads to now.
        if (FolderScanner::isDiagramFile(item.path) && QFileInfo(item.path).isFile()) {
            openList.append(item.path);
            FilePathResolver::shared().saveBookmark(item.path, item.path);
        } else
            leftOut.append(item.path);
    }
    if (!leftOut.isEmpty())
        m_host->showNotice(leftOutNotice(leftOut));
    // One write of the tree for the whole drop, however many folders and files it brings.
    const VirtualFolderManager::Batch batch(m_fileList->virtualFolderManager());
    FolderImporter importer(m_fileList);
    for (const DroppedItem &item : items) {
        if (!item.isFolder)
            continue;
        const FolderScanner::Result scan = scans.value(item.path);
        if (scan.files.isEmpty()) {
            m_host->showNotice(FolderImporter::nothingBroughtInNotice(scan, item.path));
            continue;
        }
        const auto top = importer.topLevelFolder(QFileInfo(item.path).fileName());
        if (!top)
            continue;
        importer.importScannedFiles(scan, *top, openList);
        if (const std::optional<QString> notice = FolderImporter::leftOutNotice(scan, item.path))
            m_host->showNotice(*notice);
    }
    QStringList handled;
    QSet<QString> once;
    for (const QString &path : std::as_const(openList))
        if (!once.contains(path)) {
            once.insert(path);
            handled.append(path);
        }
    // A file a folder already holds stays there; any other goes to root level. The tree is
    // written once for the whole drop.
    m_host->addFilesToSidebar(handled);
    if (!handled.isEmpty()) {
        // The one road to the current file: a file that cannot be read does not become current,
        // and the window says why.
        m_host->openDocumentAtPath(handled.first());
    }
    emit dropImported(handled);
}
