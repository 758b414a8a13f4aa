#pragma once

#include "mainwindow/AppLayout.h"
#include "mainwindow/LeftSidebarMode.h"
#include "platform/WebView.h"
#include "sidebar/FolderScanner.h"

#include <QHash>

#include <QMainWindow>
#include <QPointer>
#include <QVariantAnimation>
#include <atomic>
#include <memory>
#include <optional>

class FileListView;
class LocalHTMLWebView;
class PageBridgeHost;
class QAction;
class QMimeData;
class QSplitter;
class SignInSheet;
class UserAccountToolbarButton;
class UserAccountView;
class QStackedWidget;
class QToolBar;
class ResizeHandleView;
class SidebarToolbar;
class SplitColumn;
class ToastView;
class ZoomControlsToolbar;

// The main window: the editor page, the diagram page and the file list arranged in the chosen
// layout, with the left column's mode switcher, the right pane's resize handle, the toolbar,
// the notices and the drop target for files and folders. The two pages and the file list are
// built once; changing the layout or the mode moves them and never reloads a page.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    enum class ColumnVisibility { doubleColumn, detailOnly };

    static constexpr double defaultRightSidebarWidth = 600.0;
    static constexpr double minimumRightSidebarWidth = 200.0;
    static constexpr double maximumRightSidebarWidth = 600.0;
    static constexpr int minimumLeftColumnWidth = 180;
    static constexpr int idealLeftColumnWidth = 250;
    static constexpr int minimumDiagramWidth = 300;
    static inline const QString rightSidebarWidthKey = QStringLiteral("rightSidebarWidth");
    // Duration of the pane animations; 0 applies changes at once.
    static inline int animationDurationMs = 150;

    explicit ContentView(PageBridgeHost *pages, QWidget *parent = nullptr);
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
    ColumnVisibility sidebarVisibility() const { return m_sidebarVisibility; }
    bool rightSidebarVisible() const { return m_rightSidebarVisible; }
    double rightSidebarWidth() const { return m_rightSidebarWidth; }
    double leftSidebarSplitHeight() const;
    LeftSidebarMode leftSidebarMode() const { return m_leftSidebarMode; }
    bool isPreviewMode() const { return m_isPreviewMode; }
    // The two account sheets, shown while their flag is true; closing a sheet clears its flag.
    bool showSignInSheet() const { return !m_signInSheet.isNull(); }
    bool showUserAccountSheet() const { return !m_userAccountSheet.isNull(); }
    void setShowSignInSheet(bool show);
    void setShowUserAccountSheet(bool show);
    SignInSheet *signInSheet() const;
    UserAccountView *userAccountSheet() const;
    UserAccountToolbarButton *accountItem() const { return m_accountItem; }

    // Operations on the arrangement.
    void applyLayout(AppLayout layout);
    void toggleLeftSidebar(bool animated = true);
    void toggleRightSidebar();
    void togglePreviewMode();
    void setLeftSidebarMode(LeftSidebarMode mode);
    void toggleWordWrap();
    // Reads the stored pane sizes, kept within their limits and the window.
    void restorePaneSizes();
    // The right pane's file list width for `width`, within 200–600 and what the window leaves.
    double clampedRightSidebarWidth(double width) const;
    bool isAnimating() const;

    // Files and folders dropped on the window; false when the data holds no local file.
    bool handleWindowDrop(const QMimeData *data);

    // Dictation into the assistant page (does nothing while `chatWebView` is empty).
    void injectTranscript(const QString &text, bool isFinal);

    // The parts of the window.
    QWidget *leftColumn() const { return m_leftColumn; }
    QWidget *rightPane() const { return m_rightPane; }
    ResizeHandleView *rightHandle() const { return m_rightHandle; }
    SplitColumn *splitColumn() const { return m_splitColumn; }
    SidebarToolbar *sidebarToolbar() const { return m_sidebarToolbar; }
    QWidget *switcherBar() const { return m_switcherHolder; }
    QToolBar *mainToolbar() const { return m_toolbar; }
    QAction *wordWrapAction() const { return m_wordWrapAction; }
    QAction *previewAction() const { return m_previewAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *toggleLeftAction() const { return m_toggleLeftAction; }
    QAction *toggleRightAction() const { return m_toggleRightAction; }
    ToastView *toasts() const { return m_toasts; }
    // The widget the left column shows now (the file list's or the editor's holder, or the split).
    QWidget *leftColumnContent() const;

signals:
    void settingsRequested();
    void signInSheetRequested();
    // The panes reached their places after a change.
    void arrangementSettled();
    // A drop finished importing; `opened` is the first file it tried to open (empty for none).
    void dropImported(const QStringList &openList);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct DroppedItem
    {
        QString path;
        bool isFolder;
    };
    void buildPanes();
    void buildToolbar();
    void observeNotifications();
    void arrange(bool animated);
    void runPaneAnimation(bool leftVisible, int rightWidth, bool animated);
    void updateToolbarState();
    void updateIcons();
    void flipPreviewModeFromNotification();
    void followCurrentFile();
    void refreshChatAuthentication();
    void clearChatAuthentication();
    void importDroppedItems(const QList<DroppedItem> &items, const QHash<QString, FolderScanner::Result> &scans);

    // State.
    bool m_wordWrapEnabled = false;
    bool m_rightSidebarVisible = true;
    double m_rightSidebarWidth = defaultRightSidebarWidth;
    double m_widthAtDragStart = defaultRightSidebarWidth;
    ColumnVisibility m_sidebarVisibility = ColumnVisibility::doubleColumn;
    bool m_isPreviewMode = false;
    ColumnVisibility m_previousSidebarVisibility = ColumnVisibility::doubleColumn;
    bool m_previousRightSidebarVisible = true;
    UserAccountToolbarButton *m_accountItem = nullptr;
    QPointer<SignInSheet> m_signInSheet;
    QPointer<UserAccountView> m_userAccountSheet;
    LeftSidebarMode m_leftSidebarMode = LeftSidebarMode::fileList;
    std::optional<AppLayout> m_arrangedLayout;
    int m_leftWidth = idealLeftColumnWidth;
    bool m_appeared = false;

    // Widgets.
    QSplitter *m_splitter = nullptr;
    QWidget *m_leftColumn = nullptr;
    QWidget *m_switcherHolder = nullptr;
    SidebarToolbar *m_sidebarToolbar = nullptr;
    QStackedWidget *m_leftStack = nullptr;
    QWidget *m_fileListHolder = nullptr;
    QWidget *m_editorHolder = nullptr;
    SplitColumn *m_splitColumn = nullptr;
    QWidget *m_mainArea = nullptr;
    QWidget *m_rightPane = nullptr;
    ResizeHandleView *m_rightHandle = nullptr;
    QWidget *m_rightContent = nullptr;
    FileListView *m_fileList = nullptr;
    LocalHTMLWebView *m_editorView = nullptr;
    LocalHTMLWebView *m_diagramView = nullptr;
    ZoomControlsToolbar *m_zoomControls = nullptr;
    PageBridgeHost *m_pages = nullptr;
    QToolBar *m_toolbar = nullptr;
    QAction *m_wordWrapAction = nullptr;
    QAction *m_previewAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_toggleLeftAction = nullptr;
    QAction *m_toggleRightAction = nullptr;
    ToastView *m_toasts = nullptr;
    QVariantAnimation m_animation;
    int m_animLeftFrom = 0, m_animLeftTo = 0, m_animRightFrom = 0, m_animRightTo = 0;
    bool m_animLeftVisible = true;
    std::shared_ptr<std::atomic_bool> m_cancelScans = std::make_shared<std::atomic_bool>(false);
};
