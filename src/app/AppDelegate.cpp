#include "app/AppDelegate.h"

#include "accounts/DeepLinkManager.h"
#include "app/AppState.h"
#include "app/ConsoleLog.h"
#include "app/FileMenuActionsManager.h"
#include "app/MenuManager.h"
#include "app/URLHandler.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/WebView.h"
#include "sidebar/VirtualFolderManager.h"
#include "webbridge/IndexWebViewManager.h"
#include "webbridge/ZoomManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace {
AppDelegate *sharedDelegate = nullptr;

// Watches every key press of the application for the zoom keys.
class ZoomKeyMonitor : public QObject
{
public:
    explicit ZoomKeyMonitor(AppDelegate *delegate) : QObject(delegate), m_delegate(delegate) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_delegate)
            if (m_delegate->handleZoomKeyEvent(static_cast<QKeyEvent *>(event)))
                return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<AppDelegate> m_delegate;
};
} // namespace

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate;
}

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent),
      m_virtualFolderManager(new VirtualFolderManager(virtualFoldersKey, this)),
      m_fileOperationsManager(new FileOperationsManager(this)),
      m_urlHandler(new URLHandler(this)),
      m_menuManager(new MenuManager(this)),
      m_fileModificationTracker(new FileModificationTracker(this)),
      m_recentFilesManager(new RecentFilesManager(QStringLiteral("com.orvinta.recentFiles"), 10, this)),
      m_zoomManager(new ZoomManager(this)),
      m_indexWebViewManager(new IndexWebViewManager(this)),
      m_fileMenuActionsManager(new FileMenuActionsManager(this)),
      m_deepLinkManager(new DeepLinkManager(this))
{
    Q_ASSERT_X(!sharedDelegate, "AppDelegate", "only one delegate may exist");
    sharedDelegate = this;

    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(debounceDelayMs);
    connect(&m_debounceTimer, &QTimer::timeout, this, &AppDelegate::saveRecoveryForCurrentFile);

    setupManagers();

    m_recentFilesManager->loadRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());

    m_virtualFolderManager->loadVirtualFolders(m_recentFiles);
    setVirtualFolders(m_virtualFolderManager->virtualFolders);

    loadCurrentFilePath();
}

AppDelegate::~AppDelegate()
{
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

void AppDelegate::setupManagers()
{
    FileOperationsManager *ops = m_fileOperationsManager;
    ops->sidebarWebView = m_sidebarWebView;
    ops->indexWebView = m_indexWebView;
    ops->virtualFolderManager = m_virtualFolderManager;
    ops->recentFilesManager = m_recentFilesManager;
    ops->fileModificationTracker = m_fileModificationTracker;

    QPointer<AppDelegate> self(this);
    ops->onCurrentFilePathChanged = [self](const std::optional<QString> &path) {
        if (self)
            self->setCurrentFilePath(path);
    };
    ops->onFileModified = [self](const QString &path) {
        if (self)
            self->markFileModified(path);
    };
    ops->onFileUnmodified = [self](const QString &path) {
        if (self)
            self->markFileUnmodified(path);
    };
    ops->onShowExportLoadingToast = [self](bool on) {
        if (self)
            self->setShowExportLoadingToast(on);
    };
    ops->onShowExportSuccessToast = [self](bool on) {
        if (self)
            self->setShowExportSuccessToast(on);
    };
    ops->onShowExportErrorToast = [self](bool on, const std::optional<QString> &message) {
        if (self)
            self->setShowExportErrorToast(on, message);
    };
    ops->onShowSaveSuccessToast = [self]() {
        if (!self)
            return;
        self->setShowSaveSuccessToast(true);
        QTimer::singleShot(1500, self, [self]() {
            if (self)
                self->setShowSaveSuccessToast(false);
        });
    };
    ops->onSelectFile = [](const QString &path) {
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);
    };
    ops->onAddToRecentFiles = [self](const QString &path, const std::optional<QUrl> &url) {
        if (self)
            self->addToRecentFiles(path, url);
    };
    ops->onFileIndexed = [](const QString &) {};

    m_recentFilesManager->onFileIndexed = [](const QString &) {};
    m_recentFilesManager->onFileModified = [self](const QString &path) {
        if (self)
            self->markFileModified(path);
    };
    m_recentFilesManager->onRecentFilesChanged = [self]() {
        if (!self)
            return;
        self->setRecentFiles(self->m_recentFilesManager->recentFiles());
        self->m_menuManager->refreshOpenRecentMenu();
    };

    m_urlHandler->onFileURL = [self](const QUrl &url) {
        if (self)
            self->readFileFromURL(url);
    };
    m_urlHandler->onActivateApp = [self]() {
        if (self)
            self->bringAppToFront();
    };
    m_urlHandler->onCloseExtraWindows = [self]() {
        if (self)
            self->closeExtraWindows();
    };

    m_menuManager->appDelegate = this;
    m_fileMenuActionsManager->appDelegate = this;
    m_deepLinkManager->appDelegate = this;
}

void AppDelegate::setSidebarWebView(WebView *view)
{
    m_sidebarWebView = view;
    m_fileOperationsManager->sidebarWebView = view;
    emit webViewsChanged();
}

void AppDelegate::setIndexWebView(WebView *view)
{
    m_indexWebView = view;
    m_fileOperationsManager->indexWebView = view;
    m_zoomManager->indexWebView = view;
    m_indexWebViewManager->indexWebView = view;
    emit webViewsChanged();
}

void AppDelegate::setCurrentFilePath(const std::optional<QString> &path)
{
    const bool changed = path != m_currentFilePath;
    m_currentFilePath = path;
    saveCurrentFilePath();
    if (changed) {
        // A recovery save scheduled for the previous file must never run.
        m_debounceTimer.stop();
        emit currentFilePathChanged();
    }
}

void AppDelegate::saveCurrentFilePath()
{
    Preferences &prefs = Preferences::standard();
    if (m_currentFilePath)
        prefs.setValue(currentFilePathKey, *m_currentFilePath);
    else
        prefs.remove(currentFilePathKey);
}

void AppDelegate::loadCurrentFilePath()
{
    const QString stored = Preferences::standard().stringValue(currentFilePathKey);
    const std::optional<QString> path =
        stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
    setCurrentFilePath(path);
    consoleLog(QStringLiteral("📂 loadCurrentFilePath: Loaded current file path: ")
               + path.value_or(QStringLiteral("nil")));
    if (path) {
        m_virtualFolderManager->expandParentFolders(*path);
        setVirtualFolders(m_virtualFolderManager->virtualFolders);
    }
}

void AppDelegate::setRecentFiles(const QStringList &files)
{
    m_recentFiles = files;
    emit recentFilesChanged();
}

void AppDelegate::setVirtualFolders(const QList<VirtualFolder> &folders)
{
    m_virtualFolders = folders;
    m_virtualFolderManager->virtualFolders = folders;
    emit virtualFoldersChanged();
}

QSet<QString> AppDelegate::modifiedFiles() const
{
    return m_fileModificationTracker->modifiedFiles();
}

void AppDelegate::setModifiedFiles(const QSet<QString> &files)
{
    m_fileModificationTracker->setModifiedFiles(files);
}

void AppDelegate::setShowExportLoadingToast(bool on)
{
    m_showExportLoadingToast = on;
    emit toastsChanged();
}

void AppDelegate::setShowExportSuccessToast(bool on)
{
    m_showExportSuccessToast = on;
    emit toastsChanged();
}

void AppDelegate::setShowExportErrorToast(bool on, const std::optional<QString> &message)
{
    m_showExportErrorToast = on;
    m_exportErrorMessage = message;
    emit toastsChanged();
}

void AppDelegate::setShowSaveSuccessToast(bool on)
{
    m_showSaveSuccessToast = on;
    emit toastsChanged();
}

void AppDelegate::markFileModified(const QString &path)
{
    m_fileModificationTracker->markFileModified(path);
}

void AppDelegate::markFileUnmodified(const QString &path)
{
    m_fileModificationTracker->markFileUnmodified(path);
}

void AppDelegate::recordEditorContentChange(const QString &content, const QString &path)
{
    m_latestEditorText.insert(path, content);
    markFileModified(path);
}

std::optional<QString> AppDelegate::latestEditorText(const QString &path) const
{
    const auto it = m_latestEditorText.constFind(path);
    return it == m_latestEditorText.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void AppDelegate::scheduleDebouncedRecoverySave()
{
    m_debounceTimer.stop();
    if (m_currentFilePath && m_fileModificationTracker->isModified(*m_currentFilePath))
        m_debounceTimer.start();
}

void AppDelegate::saveRecoveryForCurrentFile() {}

void AppDelegate::bringAppToFront()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && w->isVisible() && !(w->windowFlags() & Qt::Tool)) {
            w->raise();
            w->activateWindow();
        }
    }
}

void AppDelegate::closeExtraWindows()
{
    QList<QWidget *> mainWindows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("orvintaMainWindow").toBool())
            mainWindows << w;
    if (mainWindows.size() < 2)
        return;
    for (int i = 1; i < mainWindows.size(); ++i)
        mainWindows[i]->close();
    mainWindows.first()->raise();
    mainWindows.first()->activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Recent files

void AppDelegate::addToRecentFiles(const QString &path, const std::optional<QUrl> &url)
{
    Q_UNUSED(url);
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
    setRecentFiles(m_recentFilesManager->recentFiles());
}

void AppDelegate::openRecentFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        consoleLog(QStringLiteral("❌ File menu: File does not exist: ") + path);
        return;
    }
    if (!m_recentFiles.contains(path))
        addToRecentFiles(path, QUrl::fromLocalFile(path));
    setCurrentFilePath(path);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(recentFilesDidChange);
    center.post(QStringLiteral("SelectFile"), path);
    if (openDocumentHandler)
        openDocumentHandler(QUrl::fromLocalFile(path));
}

void AppDelegate::clearRecentFilesAction()
{
    m_recentFilesManager->clearRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());
    m_virtualFolderManager->virtualFolders.clear();
    m_virtualFolderManager->saveVirtualFolders();
    consoleLog(QStringLiteral("🗑️ Cleared all virtual folders"));
    setVirtualFolders(m_virtualFolderManager->virtualFolders);
    m_menuManager->refreshOpenRecentMenu();
}

void AppDelegate::readFileFromURL(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path)) {
        consoleLog(QStringLiteral("❌ File does not exist: ") + path);
        return;
    }
    consoleLog(QStringLiteral("📂 Opening file handed to the application: ") + path);
    if (openDocumentHandler)
        openDocumentHandler(url);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void AppDelegate::applicationDidFinishLaunching()
{
    consoleLog(QStringLiteral("🚀 applicationDidFinishLaunching called"));
    QPointer<AppDelegate> self(this);

    m_recentFilesManager->loadRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());
    consoleLog(QStringLiteral("🚀 Loaded ") + QString::number(m_recentFiles.size())
               + QStringLiteral(" recent files on launch"));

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

void AppDelegate::applicationShouldHandleReopen()
{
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
    QTimer::singleShot(2000, this, [self]() {
        if (!self || !self->recoveryCopiesToRestore)
            return;
        for (const QString &path : self->recoveryCopiesToRestore(self->m_recentFiles)) {
            self->markFileModified(path);
            if (!self->m_recentFiles.contains(path)) {
                self->addToRecentFiles(path);
                consoleLog(QStringLiteral("➕ Added file with recovery content to recentFiles: ") + path
                           + QStringLiteral(" - Test Name"));
            }
            consoleLog(QStringLiteral("✅ Marked file as modified (not in recentFiles): ") + path
                       + QStringLiteral(" - Test Name"));
        }
    });
}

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
    switch (zoomKeyAction(event->key(), event->modifiers(), event->text())) {
    case ZoomKeyAction::reset: m_zoomManager->resetZoom(); return true;
    case ZoomKeyAction::zoomIn: m_zoomManager->zoomIn(); return true;
    case ZoomKeyAction::zoomOut: m_zoomManager->zoomOut(); return true;
    case ZoomKeyAction::none: return false;
    }
    return false;
}

void AppDelegate::installKeyEventMonitor()
{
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
    delete m_keyEventMonitor;
    m_keyEventMonitor = nullptr;
}

void AppDelegate::setupWillTerminateObserver()
{
    if (m_willTerminateObserved || !qApp)
        return;
    m_willTerminateObserved = true;
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_currentFilePath)
        writeRecoveryCopyOnQuit();
    m_debounceTimer.stop();
    removeKeyEventMonitor();
}

void AppDelegate::writeRecoveryCopyOnQuit()
{
    if (!m_currentFilePath)
        return;
    const QString path = *m_currentFilePath;
    if (!m_fileModificationTracker->isModified(path))
        return;
    const std::optional<QString> text = latestEditorText(path);
    if (!text) {
        consoleLog(QStringLiteral("⚠️ No editor text kept for ") + QFileInfo(path).fileName()
                   + QStringLiteral(" - nothing to write on quit"));
        return;
    }
    if (!recoveryCopyWriter) {
        consoleLog(QStringLiteral("⚠️ No recovery store to write the quit copy of ") + QFileInfo(path).fileName());
        return;
    }
    recoveryCopyWriter(path, *text);
    consoleLog(QStringLiteral("💾 Recovery copy written on quit for ") + QFileInfo(path).fileName());
}
