#pragma once

#include "mainwindow/LeftSidebarMode.h"
#include "mainwindow/MainWindowServices.h"
#include "mainwindow/PaneArrangement.h"
#include "platform/WebView.h"
#include "settings/AppLayout.h"

#include <QMainWindow>
#include <QPointer>

class FileListView;
class LocalHTMLWebView;
class PageBridgeHost;
class QAction;
class QMimeData;
class SignInSheet;
class UserAccountToolbarButton;
class UserAccountView;
class QToolBar;
class ResizeHandleView;
class SidebarToolbar;
class SplitColumn;
class ToastView;
class WindowDropHandler;
class WindowNotices;
class ZoomControlsToolbar;

// The main window: the editor page, the diagram page and the file list arranged in the chosen
// layout, with the left column's mode switcher, the right pane's resize handle, the toolbar,
// the notices and the drop target for files and folders. The two pages and the file list are
// built once; changing the layout or the mode moves them and never reloads a page.
//
// The window composes collaborators, one per job, and keeps the toolbar, the menu bar, the
// routing of the application's notifications and the assistant page's state itself:
// - PaneArrangement: the panes, the layouts, the column animations and the pane sizes;
// - WindowDropHandler: files and folders dropped on the window or its pages;
// - WindowNotices: the title, the notice box, reported failures and the account sheets.
// It knows the application only through the interfaces handed in MainWindowServices; the file
// list gets its own host from there.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    using ColumnVisibility = PaneArrangement::ColumnVisibility;

    static constexpr double defaultRightSidebarWidth = PaneArrangement::defaultRightSidebarWidth;
    static constexpr double minimumRightSidebarWidth = PaneArrangement::minimumRightSidebarWidth;
    static constexpr double maximumRightSidebarWidth = PaneArrangement::maximumRightSidebarWidth;
    static constexpr int minimumLeftColumnWidth = PaneArrangement::minimumLeftColumnWidth;
    static constexpr int idealLeftColumnWidth = PaneArrangement::idealLeftColumnWidth;
    static constexpr int minimumDiagramWidth = PaneArrangement::minimumDiagramWidth;
    static inline const QString &rightSidebarWidthKey = PaneArrangement::rightSidebarWidthKey;
    // Duration of the pane animations; 0 applies changes at once.
    static inline int &animationDurationMs = PaneArrangement::animationDurationMs;

    explicit ContentView(const MainWindowServices &services, QWidget *parent = nullptr);
    ~ContentView() override;

    LocalHTMLWebView *editorView() const { return m_editorView; }
    LocalHTMLWebView *diagramView() const { return m_diagramView; }
    ZoomControlsToolbar *zoomControls() const { return m_zoomControls; }
    FileListView *fileList() const { return m_fileList; }

    // Web view state shared with the page views; the window places no assistant view, so
    // `chatWebView` stays empty unless someone fills it.
    QPointer<WebView> sidebarWebView;
    QPointer<WebView> indexWebView;
    QPointer<WebView> chatWebView;

    // Window state.
    bool wordWrapEnabled() const { return m_wordWrapEnabled; }
    ColumnVisibility sidebarVisibility() const { return m_panes->sidebarVisibility(); }
    bool rightSidebarVisible() const { return m_panes->rightSidebarVisible(); }
    double rightSidebarWidth() const { return m_panes->rightSidebarWidth(); }
    double leftSidebarSplitHeight() const { return m_panes->leftSidebarSplitHeight(); }
    LeftSidebarMode leftSidebarMode() const { return m_panes->leftSidebarMode(); }
    bool isPreviewMode() const { return m_panes->isPreviewMode(); }
    // The two account sheets, shown while their flag is true; closing a sheet clears its flag.
    bool showSignInSheet() const;
    bool showUserAccountSheet() const;
    void setShowSignInSheet(bool show);
    void setShowUserAccountSheet(bool show);
    SignInSheet *signInSheet() const;
    UserAccountView *userAccountSheet() const;
    UserAccountToolbarButton *accountItem() const { return m_accountItem; }

    // Operations on the arrangement.
    void applyLayout(AppLayout layout) { m_panes->applyLayout(layout); }
    void toggleLeftSidebar(bool animated = true) { m_panes->toggleLeftSidebar(animated); }
    void toggleRightSidebar() { m_panes->toggleRightSidebar(); }
    void togglePreviewMode() { m_panes->togglePreviewMode(); }
    void setLeftSidebarMode(LeftSidebarMode mode) { m_panes->setLeftSidebarMode(mode); }
    void toggleWordWrap();
    // Reads the stored pane sizes, kept within their limits and the window.
    void restorePaneSizes() { m_panes->restorePaneSizes(); }
    // The right pane's file list width for `width`, within 200–600 and what the window leaves.
    double clampedRightSidebarWidth(double width) const { return m_panes->clampedRightSidebarWidth(width); }
    bool isAnimating() const { return m_panes->isAnimating(); }

    // Files and folders dropped on the window; false when the data holds no local file.
    bool handleWindowDrop(const QMimeData *data);

    // Dictation into the assistant page (does nothing while `chatWebView` is empty).
    void injectTranscript(const QString &text, bool isFinal);

    // The parts of the window.
    QWidget *leftColumn() const { return m_panes->leftColumn(); }
    QWidget *rightPane() const { return m_panes->rightPane(); }
    ResizeHandleView *rightHandle() const { return m_panes->rightHandle(); }
    SplitColumn *splitColumn() const { return m_panes->splitColumn(); }
    SidebarToolbar *sidebarToolbar() const { return m_panes->sidebarToolbar(); }
    QWidget *switcherBar() const { return m_panes->switcherBar(); }
    QToolBar *mainToolbar() const { return m_toolbar; }
    QAction *wordWrapAction() const { return m_wordWrapAction; }
    QAction *previewAction() const { return m_previewAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *toggleLeftAction() const { return m_toggleLeftAction; }
    QAction *toggleRightAction() const { return m_toggleRightAction; }
    ToastView *toasts() const;
    // The widget the left column shows now (the file list's or the editor's holder, or the split).
    QWidget *leftColumnContent() const { return m_panes->leftColumnContent(); }

signals:
    void settingsRequested();
    void signInSheetRequested();
    // The panes reached their places after a change.
    void arrangementSettled();
    // A drop finished importing; `openList` holds the files it placed, the first one opened.
    void dropImported(const QStringList &openList);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildPanes();
    void buildToolbar();
    void buildMenuBar();
    void observeNotifications();
    void updateToolbarState();
    void updateIcons();
    void followCurrentFile();
    void refreshChatAuthentication();
    void clearChatAuthentication();

    MainWindowServices m_services;
    bool m_wordWrapEnabled = false;
    bool m_appeared = false;
    UserAccountToolbarButton *m_accountItem = nullptr;

    // The collaborators.
    PaneArrangement *m_panes = nullptr;
    WindowDropHandler *m_drops = nullptr;
    WindowNotices *m_notices = nullptr;

    // Widgets.
    FileListView *m_fileList = nullptr;
    LocalHTMLWebView *m_editorView = nullptr;
    LocalHTMLWebView *m_diagramView = nullptr;
    ZoomControlsToolbar *m_zoomControls = nullptr;
    QToolBar *m_toolbar = nullptr;
    QAction *m_wordWrapAction = nullptr;
    QAction *m_previewAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_toggleLeftAction = nullptr;
    QAction *m_toggleRightAction = nullptr;
};
