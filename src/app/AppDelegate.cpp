#include "app/AppDelegate.h"

#include "accounts/DeepLinkManager.h"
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
#include <QWidget>

namespace {
AppDelegate *sharedDelegate = nullptr;
}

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
