#pragma once

#include "mainwindow/LeftSidebarMode.h"
#include "mainwindow/RightPane.h"
#include "settings/AppLayout.h"

#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <functional>
#include <optional>

class QMainWindow;
class QSplitter;
class QStackedWidget;
class QWidget;
class ResizeHandleView;
class SidebarToolbar;
class SplitColumn;

// The main window's panes and where they stand: the left column (mode switcher above the file
// list or the editor, or the split of both), the diagram, and the right pane with its resize
// handle. It builds them as the window's central widget, moves the file list and the editor
// into the places the chosen layout gives them (never reloading a page), animates the columns,
// and keeps the pane sizes within their limits and the window.
class PaneArrangement : public QObject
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

    // Makes one of the views the panes show, as a child of the given holder.
    using ViewFactory = std::function<QWidget *(QWidget *parent)>;

    // Builds the panes into `window` with the file list, the editor and the diagram made by
    // the factories, in that order.
    PaneArrangement(QMainWindow *window, const ViewFactory &makeFileList, const ViewFactory &makeEditor,
                    const ViewFactory &makeDiagram);
    ~PaneArrangement() override;

    // State.
    ColumnVisibility sidebarVisibility() const { return m_sidebarVisibility; }
    bool rightSidebarVisible() const { return m_rightSidebarVisible; }
    double rightSidebarWidth() const { return m_rightSidebarWidth; }
    double leftSidebarSplitHeight() const;
    LeftSidebarMode leftSidebarMode() const { return m_leftSidebarMode; }
    bool isPreviewMode() const { return m_isPreviewMode; }
    bool isAnimating() const;

    // Operations on the arrangement.
    void applyLayout(AppLayout layout);
    void toggleLeftSidebar(bool animated);
    void toggleRightSidebar();
    void togglePreviewMode();
    // Preview mode as the "EnterPreviewMode" notification flips it (without animation; leaving
    // it shows the right pane again).
    void flipPreviewMode();
    void setLeftSidebarMode(LeftSidebarMode mode);
    void restorePaneSizes();
    double clampedRightSidebarWidth(double width) const;
    // The window was resized: the right pane never pushes the diagram below its minimum width.
    void windowResized();

    // The parts.
    QWidget *fileListView() const { return m_fileList; }
    QWidget *editorView() const { return m_editorView; }
    QWidget *diagramView() const { return m_diagramView; }
    QWidget *leftColumn() const { return m_leftColumn; }
    QWidget *rightPane() const { return m_rightPane; }
    ResizeHandleView *rightHandle() const { return m_rightHandle; }
    SplitColumn *splitColumn() const { return m_splitColumn; }
    SidebarToolbar *sidebarToolbar() const { return m_sidebarToolbar; }
    QWidget *switcherBar() const { return m_switcherHolder; }
    QWidget *leftColumnContent() const;

signals:
    // The mode or the preview state may have changed; the panes start moving next.
    void arrangementChanged();
    // The panes reached their places after a change.
    void arrangementSettled();

private:
    // The minimums above, shrunk on a small screen.
    int leftMinimum() const { return int(minimumLeftColumnWidth * m_minimumScale); }
    int diagramMinimum() const { return int(minimumDiagramWidth * m_minimumScale); }
    double rightMinimum() const { return minimumRightSidebarWidth * m_minimumScale; }
    double m_minimumScale = 1.0;
    void arrange(bool animated);
    void runPaneAnimation(bool leftVisible, int rightWidth, bool animated);
    // The right pane's width while the window has room for it.
    void setRightPaneWidth(int width);

    QMainWindow *m_window;

    // State.
    bool m_rightSidebarVisible = true;
    double m_rightSidebarWidth = defaultRightSidebarWidth;
    double m_widthAtDragStart = defaultRightSidebarWidth;
    ColumnVisibility m_sidebarVisibility = ColumnVisibility::doubleColumn;
    bool m_isPreviewMode = false;
    ColumnVisibility m_previousSidebarVisibility = ColumnVisibility::doubleColumn;
    bool m_previousRightSidebarVisible = true;
    LeftSidebarMode m_leftSidebarMode = LeftSidebarMode::fileList;
    std::optional<AppLayout> m_arrangedLayout;
    int m_leftWidth = idealLeftColumnWidth;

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
    RightPane *m_rightPane = nullptr;
    ResizeHandleView *m_rightHandle = nullptr;
    QWidget *m_rightContent = nullptr;
    QWidget *m_fileList = nullptr;
    QWidget *m_editorView = nullptr;
    QWidget *m_diagramView = nullptr;
    QVariantAnimation m_animation;
    int m_animLeftFrom = 0, m_animLeftTo = 0, m_animRightFrom = 0, m_animRightTo = 0;
    bool m_animLeftVisible = true;
};
