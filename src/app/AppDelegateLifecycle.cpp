// The application delegate's life cycle (launch steps, zoom keys, quit) and its recent files
// actions.
#include "app/AppDelegate.h"
#include "documents/RecoveryFileManager.h"

#include "app/AppState.h"
#include "platform/ConsoleLog.h"
#include "platform/DesktopRecentDocuments.h"
#include "documents/MSDDocument.h"
#include "app/MenuManager.h"
#include "documents/FileModificationTracker.h"
#include "documents/FilePathResolver.h"
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "sidebar/VirtualFolderManager.h"
#include "webbridge/ZoomManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <utility>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {
// Watches every key press of the application for the zoom keys.
class ZoomKeyMonitor : public QObject
{
public:
    // The monitor is a child of the delegate, so it is deleted along with it. The delegate is also
    // held through a QPointer so the filter can notice when it is gone.
    explicit ZoomKeyMonitor(AppDelegate *delegate) : QObject(delegate), m_delegate(delegate) {}

protected:
    // Only key presses are looked at. A press that maps to a zoom action is consumed by returning
    // true, and every other event goes on to the default handling.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_delegate)
            if (m_delegate->handleZoomKeyEvent(static_cast<QKeyEvent *>(event)))
                return true;
        return QObject::eventFilter(watched, event);
    }

private:
    // This becomes null when the delegate is destroyed, and the filter then lets every event
    // through.
    QPointer<AppDelegate> m_delegate;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Recent files

void AppDelegate::addToRecentFiles(const QString &path, const std::optional<QUrl> &url)
{
    // The URL plays no part in the recent list; only the path is used.
    Q_UNUSED(url);
    // A path already listed, or still being added, is not added again. The callback runs later, so
    // it checks that the delegate still exists before refreshing the list and rebuilding the Open
    // Recent menu.
    if (!m_recentFilesManager->isListedOrPending(path)) {
        QPointer<AppDelegate> self(this);
        m_recentFilesManager->addRecentFile(path, [self]() {
            if (!self)
                return;
            self->setRecentFiles(self->m_recentFilesManager->recentFiles());
            self->m_menuManager->setupOpenRecentMenu();
            self->m_menuManager->refreshOpenRecentMenu();
        });
    }
    // This runs in every case, so the delegate's list matches the manager's right away, even
    // before the callback fires.
    setRecentFiles(m_recentFilesManager->recentFiles());
}

void AppDelegate::openRecentFile(const QString &path)
{
    openDocumentAtPath(path);
}

// The desktop list is rebuilt from the recent files in their current order, each paired with its
// MIME type. The paths in usedNow are passed along to the desktop side.
void AppDelegate::keepDesktopListInStep(const QStringList &usedNow)
{
    QList<DesktopRecentDocuments::Document> documents;
    for (const QString &path : m_recentFilesManager->recentFiles())
        documents.append({path, MSDDocument::mimeTypeOf(path)});
    reportDesktopListProblem(m_desktopRecentDocuments->keepInStep(documents, usedNow));
}

void AppDelegate::reportDesktopListProblem(const std::optional<QString> &problem)
{
    if (!problem)
        return;
    // Only the first problem reaches the user through reportFailure. Later ones go to the console
    // alone, because nothing shown here resets the flag.
    if (m_desktopListProblemShown) {
        consoleLog(QStringLiteral("❌ ") + *problem);
        return;
    }
    m_desktopListProblemShown = true;
    reportFailure(*problem);
}

void AppDelegate::clearRecentFilesAction()
{
    m_recentFilesManager->clearRecentFiles();
    reportDesktopListProblem(m_desktopRecentDocuments->removeApplicationEntries());
    setRecentFiles(m_recentFilesManager->recentFiles());
    // Every folder and row is dropped first. Then the files with unsaved text are added back one
    // by one at the top level.
    m_virtualFolderManager->virtualFolders.clear();
    // Files with unsaved text keep a row (at the top level), the current one among them: their
    // text stays in reach.
    QStringList unsaved = modifiedFiles().values();
    // Sorting gives the rows kept after the clear a fixed order, since the values of a QSet come
    // in no set order.
    unsaved.sort();
    QStringList untouched;
    for (const QString &path : std::as_const(unsaved))
        m_virtualFolderManager->addFile(path, untouched, [](const QString &) {}, {});
    m_virtualFolderManager->saveVirtualFolders();
    consoleLog(QStringLiteral("🗑️ Cleared all virtual folders"));
    setVirtualFolders(m_virtualFolderManager->virtualFolders);
    m_menuManager->refreshOpenRecentMenu();
}

namespace {

// For example, counted(1, "folder", "folders") gives "1 folder" and counted(3, ...) gives "3
// folders".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// The folders of the tree and, below them, the folders they hold.
qsizetype folderCount(const QList<FileTreeItem> &items)
{
    // Each item that is not a file counts itself plus every folder below it. For example, folder A
    // holding folder B and one file gives 2.
    qsizetype count = 0;
    for (const FileTreeItem &item : items)
        if (!item.isFile())
            count += 1 + folderCount(item.folderRef().children);
    return count;
}

} // namespace

void AppDelegate::askToClearRecentFiles()
{
    // What the clear takes out of the sidebar: every folder, and every row but the top-level
    // rows that files with unsaved text keep.
    qsizetype folders = 0;
    // A top-level virtual folder with an empty name is not counted itself, but the folders it
    // holds are.
    for (const VirtualFolder &folder : std::as_const(m_virtualFolderManager->virtualFolders))
        folders += (folder.name.isEmpty() ? 0 : 1) + folderCount(folder.children);
    const QSet<QString> unsaved = modifiedFiles();
    QSet<QString> keptRows;
    qsizetype rows = 0;
    // Only the first row of each unsaved path is kept. Other rows of the same path count as
    // removed, so an unsaved file listed twice gives one kept row and one counted row.
    for (const QString &path : m_virtualFolderManager->allFilePaths()) {
        if (unsaved.contains(path) && !keptRows.contains(path))
            keptRows.insert(path);
        else
            ++rows;
    }
    // When there is nothing to remove, the clear goes ahead without asking.
    if (folders == 0 && rows == 0) {
        clearRecentFilesAction();
        return;
    }
    QWidget *parent = nullptr;
    // The dialog's parent is the last visible window marked as the main window. If there is none,
    // the active window is used, which may be null.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("orvintaMainWindow").toBool())
            parent = w;
    if (!parent)
        parent = QApplication::activeWindow();
    QStringList removed;
    if (folders > 0)
        removed << counted(folders, QStringLiteral("folder"), QStringLiteral("folders"));
    if (rows > 0)
        removed << counted(rows, QStringLiteral("file row"), QStringLiteral("file rows"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Clear Menu"),
                    QStringLiteral("Clear the Open Recently list and the sidebar?"), QMessageBox::NoButton, parent);
    QString details = QStringLiteral("The sidebar's ") + removed.join(QStringLiteral(" and "))
                      + QStringLiteral(" will be removed. This cannot be undone; the files "
                                       "themselves stay on disk.");
    if (!keptRows.isEmpty())
        details += QStringLiteral(" Files with unsaved text keep a row.");
    box.setInformativeText(details);
    QPushButton *clear = box.addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Enter nor Esc clears anything.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    QPointer<AppDelegate> self(this);
    box.exec();
    // exec() runs a nested event loop in which the delegate could be destroyed. The QPointer is
    // checked before anything else touches it.
    if (!self || box.clickedButton() != clear) {
        consoleLog(QStringLiteral("ℹ️ Clear Menu cancelled: the sidebar stays as it was"));
        return;
    }
    clearRecentFilesAction();
}

// Only the local file path of the URL is handed on.
void AppDelegate::readFileFromURL(const QUrl &url)
{
    // While a dialog of the application is open the file waits for it to close.
    m_currentFile->openHandedOverFile(url.toLocalFile());
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void AppDelegate::applicationDidFinishLaunching()
{
    consoleLog(QStringLiteral("🚀 applicationDidFinishLaunching called"));
    QPointer<AppDelegate> self(this);

    // Bookmarks are loaded before the recent files, and the recent list is copied into the
    // delegate before the desktop list is brought into step with it.
    loadFileBookmarks();
    m_recentFilesManager->loadRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());
    consoleLog(QStringLiteral("🚀 Loaded ") + QString::number(m_recentFiles.size())
               + QStringLiteral(" recent files on launch"));
    // What an earlier run (or an earlier version) left on the desktop's list follows the
    // recent files as loaded.
    keepDesktopListInStep({});

    // After half a second the shared flag marks the first file list as loaded. From then on,
    // isModified checks write to the log.
    QTimer::singleShot(500, this, []() {
        AppState::initialFileListLoadComplete = true;
        consoleLog(QStringLiteral("✅ Initial file list load complete - isModified checks will now log"));
    });
    restoreRecoveryFiles();
    QTimer::singleShot(500, this, [self]() {
        if (!self)
            return;
        if (!self->m_menuManager->fileMenu())
            consoleLog(QStringLiteral("❌ Could not find File menu for delegate setup"));
        self->m_menuManager->installFileMenuWatch();
    });
    // The Open Recent menu is set up at 300, 800 and 1500 ms. Only the last call also starts
    // watching for menu rebuilds.
    for (int delay : {300, 800})
        QTimer::singleShot(delay, this, [self]() {
            if (self)
                self->m_menuManager->setupOpenRecentMenu();
        });
    QTimer::singleShot(1500, this, [self]() {
        if (!self)
            return;
        self->m_menuManager->setupOpenRecentMenu();
        self->m_menuManager->watchForMenuRebuilds();
    });
    installKeyEventMonitor();
    setupWillTerminateObserver();
}

void AppDelegate::loadFileBookmarks()
{
    FilePathResolver &store = FilePathResolver::shared();
    const std::optional<QMap<QString, QByteArray>> stored = FilePathResolver::readStoredBookmarks();
    // With nothing stored, the store is loaded with an empty map so it starts from a known state.
    if (!stored) {
        consoleLog(QStringLiteral("📚 No file bookmarks found, starting fresh"));
        store.loadBookmarks({});
        return;
    }
    consoleLog(QStringLiteral("📚 Loaded ") + QString::number(stored->size())
               + QStringLiteral(" file bookmarks from persistence"));
    store.loadBookmarks(*stored);
    consoleLog(QStringLiteral("📚 Keys loaded: ") + stored->keys().join(QStringLiteral(", ")));

    // The store is outside input: an entry leading to another file than its own is dropped
    // (each is logged as it goes) and never followed.
    int stale = 0;
    int dropped = 0;
    // An entry that has disappeared from the store after resolveBookmark was dropped by it. An
    // entry that is still there but did not resolve, or is stale, counts as stale.
    for (const QString &path : stored->keys()) {
        const bool resolved = store.resolveBookmark(path).has_value();
        if (!store.fileBookmarks().contains(path))
            ++dropped;
        else if (!resolved || store.isStale(path))
            ++stale;
    }
    if (dropped > 0)
        consoleLog(QStringLiteral("⚠️ Dropped ") + QString::number(dropped)
                   + QStringLiteral(" bookmarks that lead to another file"));
    if (stale > 0)
        consoleLog(QStringLiteral("⚠️ Found ") + QString::number(stale) + QStringLiteral(" stale bookmarks during load"));
    // Any dropped or stale entry causes a save, so the stored map matches what the store now
    // holds.
    if (stale > 0 || dropped > 0)
        saveFileBookmarks();
}

void AppDelegate::saveFileBookmarks()
{
    FilePathResolver &store = FilePathResolver::shared();
    const QMap<QString, QByteArray> map = store.fileBookmarks();
    consoleLog(QStringLiteral("💾 Saving ") + QString::number(map.size())
               + QStringLiteral(" file bookmarks to persistence"));
    FilePathResolver::writeStoredBookmarks(map);
    // The map just written is loaded back, so the store holds exactly what was saved.
    store.loadBookmarks(map);
}

void AppDelegate::applicationShouldHandleReopen()
{
    // Whether any window is visible is only logged. The one action taken is closing every visible
    // window titled "Settings".
    const bool hasVisibleWindows = std::any_of(QApplication::topLevelWidgets().cbegin(),
                                               QApplication::topLevelWidgets().cend(),
                                               [](QWidget *w) { return w->isVisible(); });
    consoleLog(QStringLiteral("🔄 applicationShouldHandleReopen called - hasVisibleWindows: ")
               + (hasVisibleWindows ? QStringLiteral("true") : QStringLiteral("false")));
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QLatin1String("Settings")) {
            consoleLog(QStringLiteral("⚠️ Closing Settings window on Dock click"));
            w->close();
        }
    }
}

void AppDelegate::restoreRecoveryFiles()
{
    consoleLog(QStringLiteral("📁 Restoring recovery files for files not in recentFiles - Test Name"));
    QPointer<AppDelegate> self(this);
    // While this flag is true, restore notices wait in m_restoredNoticesWaiting. They are shown at
    // the end of the two-second step.
    m_keptTextNoticeDue = true;
    QTimer::singleShot(2000, this, [self]() {
        if (!self)
            return;
        // std::exchange empties each list as it is read, so every notice is shown only once.
        for (const QString &told : std::exchange(self->m_unfinishedWritesTold, {}))
            self->showLastingNotice(told);
        for (const QString &told : RecoveryFileManager::takeUnrestoredNotices())
            self->showLastingNotice(told);
        // Each path kept by the launch processing is marked modified. It is also added to the
        // recent files when it is missing from them.
        const QStringList kept = RecoveryFileManager::processRecoveryFilesOnLaunch(self->m_recentFiles).keys();
        for (const QString &path : kept) {
            self->markFileModified(path);
            if (!self->m_recentFiles.contains(path)) {
                self->addToRecentFiles(path);
                consoleLog(QStringLiteral("➕ Added file with recovery content to recentFiles: ") + path
                           + QStringLiteral(" - Test Name"));
            }
            consoleLog(QStringLiteral("✅ Marked file as modified (not in recentFiles): ") + path
                       + QStringLiteral(" - Test Name"));
        }
        self->keepFilesWithUnsavedTextReachable();
        // The files restored meanwhile that the start did not name are said now.
        self->m_keptTextNoticeDue = false;
        const QSet<QString> unsaved = self->modifiedFiles();
        // A waiting notice is shown only if its absolute path is still among the files with
        // unsaved text.
        for (const auto &[message, path] : std::exchange(self->m_restoredNoticesWaiting, {}))
            if (unsaved.contains(QFileInfo(path).absoluteFilePath()))
                self->showTextRestoredNotice(message, path);
    });
}

// Control must be held. Keypad keys are matched by key code alone. On the main keyboard, the key
// code or the typed text decides, with "=" zooming in, "-" zooming out and "0" resetting. For
// example, Ctrl with keypad + zooms in.
AppDelegate::ZoomKeyAction AppDelegate::zoomKeyAction(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (!(modifiers & Qt::ControlModifier))
        return ZoomKeyAction::none;
    if (modifiers & Qt::KeypadModifier) {
        switch (key) {
        case Qt::Key_0: return ZoomKeyAction::reset;
        case Qt::Key_Plus: return ZoomKeyAction::zoomIn;
        case Qt::Key_Minus: return ZoomKeyAction::zoomOut;
        default: return ZoomKeyAction::none;
        }
    }
    if (key == Qt::Key_0 || text == QLatin1String("0"))
        return ZoomKeyAction::reset;
    if (key == Qt::Key_Equal || text == QLatin1String("="))
        return ZoomKeyAction::zoomIn;
    if (key == Qt::Key_Minus || text == QLatin1String("-"))
        return ZoomKeyAction::zoomOut;
    return ZoomKeyAction::none;
}

bool AppDelegate::handleZoomKeyEvent(QKeyEvent *event)
{
    // A true result tells the event filter to consume the key press.
    switch (zoomKeyAction(event->key(), event->modifiers(), event->text())) {
    case ZoomKeyAction::reset: m_zoomManager->resetZoom(); return true;
    case ZoomKeyAction::zoomIn: m_zoomManager->zoomIn(); return true;
    case ZoomKeyAction::zoomOut: m_zoomManager->zoomOut(); return true;
    case ZoomKeyAction::none: return false;
    }
    // This keeps a return value after the switch in case none of its cases matched.
    return false;
}

void AppDelegate::installKeyEventMonitor()
{
    // The monitor is installed at most once, and never when no application object exists.
    if (m_keyEventMonitor || !qApp)
        return;
    m_keyEventMonitor = new ZoomKeyMonitor(this);
    qApp->installEventFilter(m_keyEventMonitor);
}

void AppDelegate::removeKeyEventMonitor()
{
    if (!m_keyEventMonitor)
        return;
    if (qApp)
        qApp->removeEventFilter(m_keyEventMonitor);
    // The filter is removed before the monitor is deleted. The member is then cleared, so a second
    // removal does nothing.
    delete m_keyEventMonitor;
    m_keyEventMonitor = nullptr;
}

void AppDelegate::setupWillTerminateObserver()
{
    // The flag makes sure applicationWillTerminate is connected to aboutToQuit only once.
    if (m_willTerminateObserved || !qApp)
        return;
    m_willTerminateObserved = true;
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationWillTerminate()
{
    consoleLog(QStringLiteral("👋 Application will terminate"));
    // The quit-time recovery copy is written first, and only then is any delayed recovery save
    // cancelled.
    writeRecoveryCopyOnQuit();
    m_currentFile->cancelDelayedRecoverySave();
    removeKeyEventMonitor();
}


