/*
 * Creates the application's single delegate. It builds the file, recent-file, folder, zoom, menu,
 * link and editor-key managers, connects their callbacks and signals back to itself, and hands
 * most current-file work to CurrentFileKeeper. The constructor's order matters: unfinished saves
 * are settled and recovery copies sorted before the tracker, recent files, folders and current
 * path load, and files with recovery copies are marked last. The two web views are attached later
 * through setSidebarWebView and setIndexWebView, which rewire their load and crash signals and
 * give the view to the managers that script it. Edit commands go to a focused native field, or
 * else to the editor or chat page as a script.
 */
#include "app/AppDelegate.h"
#include "cloud/CloudSyncManager.h"
#include "platform/OutsideText.h"

#include <QGuiApplication>
#include <QWindow>

#include "accounts/DeepLinkManager.h"
#include "platform/ConsoleLog.h"
#include "platform/DesktopRecentDocuments.h"
#include "app/FileMenuActionsManager.h"
#include "app/MenuManager.h"
#include "app/PageBridgeServices.h"
#include "app/URLHandler.h"
#include "app/CurrentFileHostAdapter.h"
#include "app/EditorTextSourceAdapter.h"
#include "documents/CurrentFileKeeper.h"
#include "documents/FileModificationTracker.h"
#include "documents/FileOperationsManager.h"
#include "documents/FilePathResolver.h"
#include "documents/MSDDocument.h"
#include "documents/RecoveryFileManager.h"
#include "documents/RecentFilesManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/UnfinishedWrites.h"
#include "platform/WebView.h"
#include "settings/DiagramStyleSettings.h"
#include "sidebar/VirtualFolderManager.h"
#include "webbridge/EditorKeyLedger.h"
#include "webbridge/IndexWebViewManager.h"
#include "platform/PageLiteral.h"
#include "platform/WebViewJavaScriptHelper.h"
#include "webbridge/ZoomManager.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextEdit>
#include <QWidget>

namespace {
// Set by the constructor and cleared by the destructor, so shared() returns null before the
// delegate exists and after it is gone.
AppDelegate *sharedDelegate = nullptr;
}

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate;
}

// The zoom and index-page managers are bound to the address of m_indexWebView, which is not set
// yet. setIndexWebView later also gives them the view directly.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent),
      m_virtualFolderManager(new VirtualFolderManager(virtualFoldersKey, this)),
      m_fileOperationsManager(new FileOperationsManager(std::make_unique<EditorTextSourceAdapter>(this), this)),
      m_urlHandler(new URLHandler(this)),
      m_menuManager(new MenuManager(this)),
      m_fileModificationTracker(new FileModificationTracker(this)),
      m_recentFilesManager(new RecentFilesManager(QStringLiteral("com.orvinta.recentFiles"), 10, this)),
      m_zoomManager(new ZoomManager(this, WebViewBinding::to(&m_indexWebView))),
      m_indexWebViewManager(new IndexWebViewManager(this, WebViewBinding::to(&m_indexWebView))),
      m_fileMenuActionsManager(new FileMenuActionsManager(this)),
      m_deepLinkManager(new DeepLinkManager(this)),
      m_desktopRecentDocuments(std::make_unique<DesktopRecentDocuments>(
          DesktopRecentDocuments::defaultFilePath(), QStringLiteral("orvinta"), QCoreApplication::applicationFilePath()))
{
    // Only one delegate may exist, and Q_ASSERT_X checks this only in builds where asserts are
    // enabled.
    Q_ASSERT_X(!sharedDelegate, "AppDelegate", "only one delegate may exist");
    sharedDelegate = this;
    m_pageBridge = new PageBridgeServices(this);
    // Style changes made in the settings window reach the diagram page through its style push.
    DiagramStyleSettings::setStylePush(
        [manager = QPointer<IndexWebViewManager>(m_indexWebViewManager)](StyleSetting setting) {
            if (manager)
                manager->applyStyleSetting(setting);
        });

    // The host adapter must exist before the keeper, which gets a raw pointer to it. The
    // unique_ptr keeps the adapter alive as long as the delegate.
    m_currentFileHost = std::make_unique<CurrentFileHostAdapter>(this);
    m_currentFile = new CurrentFileKeeper(currentFilePathKey, m_fileModificationTracker, m_currentFileHost.get(), this);
    m_editorKeys = new EditorKeyLedger(this);
    // Keys gone with an ended editor page are said, naming the document they were typed into.
    m_editorKeys->onKeysLost([self = QPointer<AppDelegate>(this)](const std::vector<qint64> &keys) {
        // The notice is posted to a later event-loop turn and guarded by the QPointer, so
        // reporting happens outside the ledger's own call and is skipped once the delegate is
        // gone.
        QTimer::singleShot(0, self, [self, keys]() {
            if (!self)
                return;
            // Each key is its document's: one notice for each document keys were lost of.
            std::vector<std::pair<QString, qint64>> lost;
            // Keys are grouped by the name they were typed into, in the order first seen. For
            // example, keys of documents A, A and B give two notices, with counts 2 and 1. Two
            // documents whose names read alike share one notice.
            for (const qint64 key : keys) {
                const QString name = typedIntoName(self->m_currentFile->documentOfKey(key));
                auto it = std::find_if(lost.begin(), lost.end(), [&name](const auto &told) { return told.first == name; });
                if (it == lost.end())
                    lost.emplace_back(name, 1);
                else
                    ++it->second;
            }
            for (const auto &[name, count] : lost)
                self->reportFailure(QStringLiteral("%1 key(s) typed into %2 were lost: the editor ended before it had "
                                                   "taken them in, and another document was shown by then.")
                                        .arg(count)
                                        .arg(name));
        });
    });
    // Input held for the editor page is the document's shown when it came (its session), and
    // goes in after no other document's text.
    m_editorKeys->markHeldInput(
        [self = QPointer<AppDelegate>(this)]() { return self ? self->m_currentFile->currentEditorSession() : 0; },
        [self = QPointer<AppDelegate>(this)](int typedIn, int handed) {
            // A matching session always passes. Different sessions pass only when both map to
            // documents with the same path, so input survives a reload of the editor on the same
            // file. An unknown session or a gone delegate refuses the input.
            if (typedIn == handed)
                return true;
            const std::optional<EditorSessions::Owner> typed = self ? self->m_currentFile->documentOfSession(typedIn) : std::nullopt;
            const std::optional<EditorSessions::Owner> shown = self ? self->m_currentFile->documentOfSession(handed) : std::nullopt;
            return typed && shown && typed->path == shown->path;
        },
        [self = QPointer<AppDelegate>(this)](int session, qint64 count) {
            // Posted like the lost-keys notice, and named by the session the input was typed in,
            // not by the document shown now.
            QTimer::singleShot(0, self, [self, session, count]() {
                if (!self)
                    return;
                const QString name = typedIntoName(self->m_currentFile->documentOfSession(session));
                self->reportFailure(QStringLiteral("%1 key(s) typed into %2 were lost: the editor was loading again, and another "
                                                   "document was shown before it had taken them in.")
                                        .arg(count)
                                        .arg(name));
            });
        });
    // The keeper's signals are forwarded as the delegate's own, so listeners need not know about
    // the keeper.
    connect(m_currentFile, &CurrentFileKeeper::currentFilePathChanged, this, &AppDelegate::currentFilePathChanged);
    // Opened again, such a file is edited like any other: its row is the user's to give.
    connect(m_currentFile, &CurrentFileKeeper::currentFilePathChanged, this, [this]() {
        // Only a set path is looked up, so clearing the current file leaves m_rowsGoneWithFolder
        // as it is.
        if (const std::optional<QString> path = currentFilePath())
            m_rowsGoneWithFolder.remove(*path);
    });
    connect(m_currentFile, &CurrentFileKeeper::untitledTextChanged, this, &AppDelegate::untitledTextChanged);
    connect(m_currentFile, &CurrentFileKeeper::currentDocumentChanged, this, &AppDelegate::currentDocumentChanged);

    // A save an earlier run was stopped in the middle of is undone before anything reads the
    // files: each file is as before that save, its unsaved text in its recovery copy. What was
    // done is said once the window is up.
    m_unfinishedWritesTold = UnfinishedWrites::settle();
    RecoveryFileManager::loadRecoveryMappings();
    // A copy holding the text on disk holds nothing unsaved (edits undone back to the saved
    // text before a crash): it goes, and its file is not marked modified.
    RecoveryFileManager::discardCopiesMatchingDisk();


    // The manager callbacks are in place before any state below is loaded.
    setupManagers();

    FileModificationTracker *tracker = m_fileModificationTracker;
    connect(tracker, &FileModificationTracker::modifiedFilesChanged, this, &AppDelegate::modifiedFilesChanged);
    // Three slots share one signal, and Qt calls them in connection order: the forwarded signal
    // first, then keeping rows, then withdrawing notices.
    connect(tracker, &FileModificationTracker::modifiedFilesChanged, this, &AppDelegate::keepRowsOfLateEdits);
    connect(tracker, &FileModificationTracker::modifiedFilesChanged, this, &AppDelegate::withdrawSettledUnsavedTextNotices);
    connect(tracker, &FileModificationTracker::fileModificationHistoryChanged, this,
            &AppDelegate::fileModificationHistoryChanged);
    connect(tracker, &FileModificationTracker::fileContentStorageChanged, this,
            &AppDelegate::fileContentStorageChanged);
    // Loaded only after the connections are made, so any change signal the load sends reaches the
    // slots above.
    tracker->loadSharedState();

    m_recentFilesManager->loadRecentFiles();
    setRecentFiles(m_recentFilesManager->recentFiles());

    // Folders load against the recent list that was set just above.
    m_virtualFolderManager->loadVirtualFolders(m_recentFiles);
    setVirtualFolders(m_virtualFolderManager->virtualFolders);

    // The current path loads after the folders, so expandParentFolders has the folder list to
    // open.
    loadCurrentFilePath();
    // Once the files the application knows are known: a stored review acts only on one of them.
    restorePendingProposals();
    markFilesWithRecoveryCopies();
}

PageBridgeHost *AppDelegate::pageBridge() const
{
    return m_pageBridge;
}

AppDelegate::~AppDelegate()
{
    // The pointer is cleared only if it still names this delegate.
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

// Fills the managers' pointer and callback members. Each delegate callback captures a QPointer and
// does nothing once the delegate is gone.
void AppDelegate::setupManagers()
{
    FileOperationsManager *ops = m_fileOperationsManager;
    // These are the views set at this point. setSidebarWebView and setIndexWebView assign them
    // again when the views change.
    ops->sidebarWebView = m_sidebarWebView;
    ops->indexWebView = m_indexWebView;
    ops->virtualFolderManager = m_virtualFolderManager;
    ops->recentFilesManager = m_recentFilesManager;
    ops->fileModificationTracker = m_fileModificationTracker;
    ops->filePathResolver = &FilePathResolver::shared();

    QPointer<AppDelegate> self(this);
    ops->onEditorHoldsAnotherFile = [self](const QString &path) {
        if (self)
            self->reportFailure(QStringLiteral("Nothing was saved to ") + QFileInfo(path).fileName()
                                + QStringLiteral(": the editor does not hold its text. Open the file again and save."));
    };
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
    // The toast shows and then hides 1.5 seconds later. A second save within that time starts its
    // own timer, but the first timer's hide still fires at its own time.
    ops->onShowSaveSuccessToast = [self]() {
        if (!self)
            return;
        self->setShowSaveSuccessToast(true);
        QTimer::singleShot(1500, self, [self]() {
            if (self)
                self->setShowSaveSuccessToast(false);
        });
    };
    // Goes through the notification center and needs no delegate, so it captures nothing.
    ops->onSelectFile = [](const QString &path) {
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectFile"), path);
    };
    ops->onAddToRecentFiles = [self](const QString &path, const std::optional<QUrl> &url) {
        if (self)
            self->addToRecentFiles(path, url);
    };
    // Indexing callbacks on both managers are left as no-ops.
    ops->onFileIndexed = [](const QString &) {};
    ops->onSaveFailed = [self](const QString &path, const QString &reason) {
        if (self)
            self->reportFailure(QStringLiteral("“") + QFileInfo(path).fileName()
                                + QStringLiteral("” could not be saved: ") + reason);
    };
    // Returns nullopt once the delegate is gone.
    ops->currentFilePath = [self]() { return self ? self->currentFilePath() : std::nullopt; };
    // Every save of a file goes the same way to the server, whichever road wrote it.
    ops->onFileSaved = [](const QString &path) { CloudSyncManager::shared().uploadAfterSave(path); };

    m_recentFilesManager->onFileIndexed = [](const QString &) {};
    m_recentFilesManager->onListStored = [self](const QStringList &usedNow) {
        if (self)
            self->keepDesktopListInStep(usedNow);
    };
    // Lets the recent-files manager find a file's recovery copy without knowing
    // RecoveryFileManager.
    m_recentFilesManager->recoveryFileLocator = [](const QString &path) {
        return RecoveryFileManager::getRecoveryFileURL(path);
    };
    m_recentFilesManager->onFileModified = [self](const QString &path) {
        if (self)
            self->markFileModified(path);
    };
    // The list is stored on the delegate first, so the rebuilt Open Recent menu reads the new
    // list.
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
    // Sign-in links go to the deep-link manager, and file links go to readFileFromURL above.
    m_urlHandler->onSignInURL = [self](const QUrl &url) {
        if (self)
            self->deepLinkManager()->handleDeepLink(url);
    };
    m_urlHandler->onActivateApp = [self]() {
        if (self)
            self->bringAppToFront();
    };
    m_urlHandler->onCloseExtraWindows = [self]() {
        if (self)
            self->closeExtraWindows();
    };
    // The scheme is cut to one line with a limit of 40 before it goes into the message.
    m_urlHandler->onUnsupportedScheme = [self](const QString &scheme) {
        if (self)
            self->reportFailure(QStringLiteral("Orvinta does not open links that begin with “%1:”, so nothing was opened for it.")
                                    .arg(OutsideText::oneLine(scheme, 40)));
    };
    m_urlHandler->onUnknownLink = [self](const QUrl &url) {
        // Named without what may be secret: its user name, query and fragment.
        if (self)
            self->reportFailure(QStringLiteral("Orvinta does not know the link “%1”, so nothing was opened for it.")
                                    .arg(OutsideText::link(url.toString())));
    };

    // Back-pointers are set only after both managers are built, as children of this delegate.
    m_menuManager->appDelegate = this;
    m_fileMenuActionsManager->appDelegate = this;
    connect(m_deepLinkManager, &DeepLinkManager::bringToFrontRequested, this, &AppDelegate::bringAppToFront);
    // Of all the notifications posted, only zoom-level changes are taken here, and other names are
    // ignored.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariant &, const QVariantMap &userInfo) {
                if (name == ZoomManager::zoomLevelDidChange)
                    diagramZoomChanged(userInfo);
            });
    connect(m_deepLinkManager, &DeepLinkManager::closeExtraWindowsRequested, this, &AppDelegate::closeExtraWindows);
}

void AppDelegate::setSidebarWebView(WebView *view)
{
    // Switching views first drops every connection from the old view to this delegate. Setting the
    // same view again adds no duplicate connections.
    if (m_sidebarWebView && m_sidebarWebView != view)
        disconnect(m_sidebarWebView, nullptr, this, nullptr);
    if (view && m_sidebarWebView != view) {
        // Each editor load start is told to the keeper, which pairs it with the finished call
        // below.
        connect(view, &QWebEngineView::loadStarted, this, [this]() { m_currentFile->editorPageLoadStarted(); });
        // A refused navigation ends as a failed load that left the page loaded: a text that waits
        // for the page goes to it then too.
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool) {
            // A late signal from a view that has been replaced is ignored. A loaded page clears
            // m_editorEndedTold, so a later end of the editor is told again.
            if (view == m_sidebarWebView) {
                if (view->isPageLoaded())
                    m_editorEndedTold = false;
                m_currentFile->editorPageLoadFinished(view->isPageLoaded());
            }
        });
        connect(view, &WebView::pageProcessEnded, this, [this, view]() {
            // true marks the editor page and false, below, the diagram page, so pageProcessEnded
            // can tell which one ended.
            if (view == m_sidebarWebView)
                pageProcessEnded(true);
        });
        // A page made anew shows nothing of the old one: it gets the text held here once loaded.
        connect(view, &WebView::pageRenewed, this, [this, view]() {
            if (view == m_sidebarWebView)
                m_currentFile->editorPageGone();
        });
    }
    m_sidebarWebView = view;
    // The ledger and the file manager get the view on every call, even when it is the same view or
    // null.
    m_editorKeys->watch(view);
    m_fileOperationsManager->sidebarWebView = view;
    emit webViewsChanged();
}

void AppDelegate::setIndexWebView(WebView *view)
{
    if (m_indexWebView && m_indexWebView != view)
        disconnect(m_indexWebView, nullptr, this, nullptr);
    if (view && m_indexWebView != view) {
        connect(view, &WebView::pageProcessEnded, this, [this, view]() {
            if (view == m_indexWebView)
                pageProcessEnded(false);
        });
        // A renewed diagram page is brought back through diagramComesBack.
        connect(view, &WebView::pageRenewed, this, [this, view]() {
            if (view == m_indexWebView)
                diagramComesBack();
        });
        // a navigation the view refused (a drawn link clicked) ends as a failed load: the page
        // it stayed on has its text and zoom already
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
            // Only a successful load of the current view whose page is loaded counts as the
            // diagram page being ready.
            if (ok && view == m_indexWebView && view->isPageLoaded())
                diagramPageLoaded();
        });
    }
    m_indexWebView = view;
    m_fileOperationsManager->indexWebView = view;
    m_zoomManager->indexWebView = view;
    m_indexWebViewManager->indexWebView = view;
    emit webViewsChanged();
}

void AppDelegate::setCurrentFilePath(const std::optional<QString> &path)
{
    m_currentFile->setCurrentFilePath(path);
}

void AppDelegate::saveCurrentFilePath()
{
    m_currentFile->saveCurrentFilePath();
}

void AppDelegate::loadCurrentFilePath()
{
    // Folders are expanded only when a stored path was loaded, and the expanded list is then
    // published.
    if (const std::optional<QString> path = m_currentFile->loadCurrentFilePath()) {
        m_virtualFolderManager->expandParentFolders(*path);
        setVirtualFolders(m_virtualFolderManager->virtualFolders);
    }
}

void AppDelegate::setRecentFiles(const QStringList &files)
{
    // Each setter stores the value and then emits, so listeners read the new value.
    m_recentFiles = files;
    emit recentFilesChanged();
}

void AppDelegate::setVirtualFolders(const QList<VirtualFolder> &folders)
{
    m_virtualFolders = folders;
    // The manager's copy is kept in step, so its later edits start from this list.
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

FileModificationTracker::History AppDelegate::fileModificationHistory() const
{
    return m_fileModificationTracker->fileModificationHistory();
}

void AppDelegate::setFileModificationHistory(const FileModificationTracker::History &history)
{
    m_fileModificationTracker->setFileModificationHistory(history);
}

FileModificationTracker::ContentStorage AppDelegate::fileContentStorage() const
{
    return m_fileModificationTracker->fileContentStorage();
}

void AppDelegate::setFileContentStorage(const FileModificationTracker::ContentStorage &storage)
{
    m_fileModificationTracker->setFileContentStorage(storage);
}

FileModificationTracker::FileModificationRef AppDelegate::lookupFileModification(const QString &path) const
{
    // Looked up in the tracker's static shared history, not the instance's, via value().
    return FileModificationTracker::sharedModificationHistory().value(path);
}

void AppDelegate::markFileModified(const QString &path)
{
    m_currentFile->markFileModified(path);
}

void AppDelegate::markFileUnmodified(const QString &path)
{
    m_currentFile->markFileUnmodified(path);
}

void AppDelegate::recordEditorContentChange(const QString &content, const QString &path)
{
    m_currentFile->recordEditorContentChange(content, path);
}

std::optional<QString> AppDelegate::latestEditorText(const QString &path) const
{
    return m_currentFile->latestEditorText(path);
}

void AppDelegate::clearContentStorage(const QString &path)
{
    m_currentFile->clearContentStorage(path);
}

void AppDelegate::undoAllModifications(std::function<void(int, const QStringList &)> done)
{
    // Counts the pending proposals for which rejectProposal returned true. The log always reports
    // 0 errors, and done always gets an empty list.
    int restored = 0;
    for (const QString &path : pendingProposalPaths())
        if (rejectProposal(path))
            ++restored;
    consoleLog(QStringLiteral("📊 Restored ") + QString::number(restored) + QStringLiteral(" files. Errors: 0"));
    // Posted whether or not anything was restored.
    NotificationCenter::defaultCenter().post(QStringLiteral("FileModificationsUndone"));
    if (!done)
        return;
    // Answered in a later turn, as callers expect.
    QMetaObject::invokeMethod(this, [restored, done]() { done(restored, {}); }, Qt::QueuedConnection);
}

void AppDelegate::saveRecoveryForCurrentFile(const QString &path)
{
    m_currentFile->saveRecoveryForCurrentFile(path);
}

void AppDelegate::scheduleDebouncedRecoverySave()
{
    m_currentFile->scheduleDebouncedRecoverySave();
}

void AppDelegate::fileReturnedToSavedText(const QString &path)
{
    m_currentFile->fileReturnedToSavedText(path);
}

void AppDelegate::notifyEditingActivity()
{
    m_currentFile->notifyEditingActivity();
}

void AppDelegate::markFilesWithRecoveryCopies()
{
    // The editor asks for the current file as soon as it loads; a file whose copy holds
    // unsaved text must be marked by then so the editor shows the recovered text. Copies that
    // held the text on disk are gone by now, so every copy left holds unsaved text, also when
    // the file changed on disk after the copy was written (restoring it says so), and when the
    // file was moved or deleted meanwhile (it opens with that text). The files of the sidebar's
    // folders count as well as the recent ones: each row shows its mark from the start.
    QStringList paths = m_recentFiles + allVirtualFolderFilePaths();
    // The current file goes first, so it is marked before the others. A path that appears in
    // several lists is checked once for each appearance.
    if (const std::optional<QString> current = currentFilePath())
        paths.prepend(*current);
    const QMap<QString, QString> copies = RecoveryFileManager::recoveryFileMap();
    for (const QString &path : std::as_const(paths)) {
        const QString copy = copies.value(path);
        const QFileInfo file(path);
        // A symlink whose target is missing neither exists nor counts as gone, and it is not a
        // file either, so it is left unmarked.
        const bool gone = !file.exists() && !file.isSymLink();
        // Marked only when the map names a copy, the copy is there, and the path is a regular file
        // or is fully gone.
        if (!copy.isEmpty() && RecoveryFileManager::hasRecoveryCopy(path) && (file.isFile() || gone))
            markFileModified(path);
    }
}

void AppDelegate::setCurrentDocument(MSDDocument *document)
{
    m_currentFile->setCurrentDocument(document);
}

// ---------------------------------------------------------------------------------------------
// Edit commands

WebView *AppDelegate::focusedWebView() const
{
    // Choice order: the view holding focus in the active window, editor before chat; then either
    // view in the active window, editor first; with no active window, none.
    QWidget *key = QApplication::activeWindow();
    WebView *editor = m_sidebarWebView;
    WebView *chat = m_chatWebView;
    auto inKey = [key](WebView *view) { return view && key && view->window() == key; };
    auto hasFocus = [](WebView *view) {
        QWidget *focus = QApplication::focusWidget();
        return view && focus && (focus == view || view->isAncestorOf(focus));
    };
    if (!key)
        return nullptr;
    if (inKey(editor) && hasFocus(editor))
        return editor;
    if (inKey(chat) && hasFocus(chat))
        return chat;
    if (inKey(editor))
        return editor;
    if (inKey(chat))
        return chat;
    return nullptr;
}

namespace {

// The focused native text field, when the focus is in one.
QWidget *focusedTextField()
{
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return focus;
    return nullptr;
}

const char *slotFor(int command)
{
    // int(command) indexes this array, so entry i must name the slot for the command whose value
    // is i.
    static const char *const names[] = {"cut", "copy", "paste", "selectAll", "undo", "redo"};
    return names[command];
}

// For a focused input or textarea it dispatches a synthetic paste event, and only if no handler
// cancels it does it splice the text over the selection, put the caret after it and fire input.
// Otherwise it falls back to execCommand('paste'). For example, value abcd with selection 1 to 3
// and text XY gives aXYd with the caret at 3. literal must already be a JavaScript string literal.
QString pagePasteScript(const QString &literal)
{
    return QStringLiteral(
               "    (function() {\n        const activeElement = document.activeElement;\n"
               "        if (activeElement && (activeElement.tagName === 'TEXTAREA' || activeElement.tagName === 'INPUT')) {\n"
               "            const start = activeElement.selectionStart || 0;\n"
               "            const end = activeElement.selectionEnd || 0;\n"
               "            const pastedText = ")
           + literal
           + QStringLiteral(
               ";\n            const clipboardData = {\n"
               "                getData: function(type) { return (type === 'text' || type === 'text/plain') ? pastedText : ''; },\n"
               "                items: [{ kind: 'string', type: 'text/plain', getAsFile: function() { return null; },\n"
               "                          getAsString: function(callback) { callback(pastedText); } }],\n"
               "                types: ['text/plain']\n            };\n"
               "            const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true });\n"
               "            Object.defineProperty(event, 'clipboardData', { value: clipboardData });\n"
               "            const notPrevented = activeElement.dispatchEvent(event);\n"
               "            if (notPrevented) {\n"
               "                const value = activeElement.value || '';\n"
               "                activeElement.value = value.slice(0, start) + pastedText + value.slice(end);\n"
               "                const caret = start + pastedText.length;\n"
               "                activeElement.setSelectionRange(caret, caret);\n"
               "                activeElement.dispatchEvent(new Event('input', { bubbles: true }));\n"
               "            }\n        } else {\n            document.execCommand('paste');\n        }\n    })();");
}

} // namespace

void AppDelegate::runEditCommand(EditCommand command)
{
    // A native text field acts on its own, undo and redo included.
    if (QWidget *field = focusedTextField()) {
        // The slot is called by name, and each of the three field types has slots with these
        // names.
        QMetaObject::invokeMethod(field, slotFor(int(command)));
        return;
    }
    WebView *view = focusedWebView();
    if (!view)
        return;
    // The editor page gets its own window functions, and any other page gets standard DOM
    // commands.
    const bool editor = view == m_sidebarWebView;
    QString script;
    switch (command) {
    case EditCommand::Cut:
        script = editor ? QStringLiteral("window.performEditorCut()") : QStringLiteral("document.execCommand('cut')");
        break;
    case EditCommand::Copy:
        script = editor ? QStringLiteral("window.performEditorCopy()") : QStringLiteral("document.execCommand('copy')");
        break;
    case EditCommand::Paste: {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Nothing happens when the clipboard holds no text.
        if (!data || !data->hasText())
            return;
        // The text goes in as a JSON literal, which the script reads as a JavaScript string.
        const QString literal = jsonLiteral(data->text());
        script = editor ? QStringLiteral("window.performEditorPaste(") + literal + QLatin1Char(')')
                        : pagePasteScript(literal);
        break;
    }
    case EditCommand::SelectAll:
        script = editor ? QStringLiteral("window.performEditorSelectAll()")
                        : QStringLiteral(
                              "    (function() {\n        const activeElement = document.activeElement;\n"
                              "        if (activeElement && (activeElement.tagName === 'TEXTAREA' || activeElement.tagName === 'INPUT')) {\n"
                              "            activeElement.select();\n"
                              "            activeElement.setSelectionRange(0, activeElement.value.length);\n"
                              "        } else {\n            document.execCommand('selectAll');\n        }\n    })();");
        break;
    case EditCommand::Undo:
        script = editor ? QStringLiteral("if (window.codeEditor) { window.codeEditor.trigger('source', 'undo'); }")
                        : QStringLiteral("document.execCommand('undo')");
        break;
    case EditCommand::Redo:
        script = editor ? QStringLiteral("if (window.codeEditor) { window.codeEditor.trigger('source', 'redo'); }")
                        : QStringLiteral("document.execCommand('redo')");
        break;
    }
    // In the editor a command acts on the text as the keys typed before it left it (Select All
    // then a key replaces everything, not the keys typed before the command). A paste that the
    // editor, loading again meanwhile, could not take into the document it was made in goes
    // into no other: the window says so, naming that document.
    if (editor && command == EditCommand::Paste) {
        // The name is taken now, before the ledger runs the script, so the notice names the
        // document shown when the paste was asked for.
        const QString pastedInto = shownDocumentName(currentFilePath());
        QPointer<AppDelegate> self(this);
        m_editorKeys->putInEditor(script, [self, pastedInto](const ScriptResult &result) {
            // Only the ledger's other-document error is reported, and every other failure passes
            // without a notice.
            if (self && !result.ok && result.error == EditorKeyLedger::madeInAnotherDocumentError)
                self->reportFailure(QStringLiteral("The paste into %1 was lost: the editor was loading again, and another "
                                                   "document was shown before it had taken it in.")
                                        .arg(pastedInto));
        });
    } else if (editor)
        m_editorKeys->putInEditor(script);
    else
        view->evaluateJavaScript(script, [](const ScriptResult &) {});
}

// Each menu command goes through the same dispatch in runEditCommand.
void AppDelegate::cut() { runEditCommand(EditCommand::Cut); }
void AppDelegate::copy() { runEditCommand(EditCommand::Copy); }
void AppDelegate::paste() { runEditCommand(EditCommand::Paste); }
void AppDelegate::selectAll() { runEditCommand(EditCommand::SelectAll); }
void AppDelegate::undo() { runEditCommand(EditCommand::Undo); }
void AppDelegate::redo() { runEditCommand(EditCommand::Redo); }

void AppDelegate::bringAppToFront()
{
    // Every visible top-level window that is not a tool window is raised and activated. When there
    // are several, the last one handled ends up active.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && w->isVisible() && !(w->windowFlags() & Qt::Tool)) {
            w->raise();
            w->activateWindow();
        }
    }
    // An open dialog stays in front of the window it belongs to.
    if (QWindow *dialog = QGuiApplication::modalWindow()) {
        dialog->raise();
        dialog->requestActivate();
    }
}

void AppDelegate::closeExtraWindows()
{
    // Main windows are picked by a boolean property on the widget, and only visible ones count.
    QList<QWidget *> mainWindows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("orvintaMainWindow").toBool())
            mainWindows << w;
    // With fewer than two main windows there is nothing to close.
    if (mainWindows.size() < 2)
        return;
    // The first in topLevelWidgets order is kept. The rest are closed, and the kept window comes
    // to the front.
    for (int i = 1; i < mainWindows.size(); ++i)
        mainWindows[i]->close();
    mainWindows.first()->raise();
    mainWindows.first()->activateWindow();
}
