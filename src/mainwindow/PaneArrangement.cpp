/*
 * Builds and moves the main window's panes. A horizontal splitter holds the left column (switcher
 * over a stack of file-list holder, editor holder and split column) and the main area (diagram
 * beside the right pane). Each change of layout, toggle or preview state goes through arrange().
 * It places the file list and the editor for the selected layout, emits arrangementChanged, and
 * passes target widths to runPaneAnimation. That either applies them at once or animates from the
 * current sizes. When the animation finishes it applies them once more without animation, so the
 * end state and arrangementSettled come from one path.
 */
#include "mainwindow/PaneArrangement.h"
#include "platform/ScreenFit.h"

#include "mainwindow/ResizeHandleView.h"
#include "mainwindow/RightPane.h"
#include "mainwindow/SidebarToolbar.h"
#include "mainwindow/SplitColumn.h"
#include "platform/Preferences.h"
#include "settings/AppLayoutManager.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A named container with a zero-margin vertical layout, so moveInto can add a view through its
// layout().
QWidget *holder(const QString &name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

// The view is added only when it sits in another container, and it is shown either way.
void moveInto(QWidget *container, QWidget *view)
{
    if (view->parentWidget() != container)
        container->layout()->addWidget(view);
    view->show();
}

} // namespace

PaneArrangement::PaneArrangement(QMainWindow *window, const ViewFactory &makeFileList, const ViewFactory &makeEditor,
                                 const ViewFactory &makeDiagram)
    : QObject(window), m_window(window)
{
    // On a screen narrower than the panes' minimums side by side, the minimums shrink alike, so
    // no layout makes the window wider than its screen.
    const double together = minimumLeftColumnWidth + minimumDiagramWidth + minimumRightSidebarWidth
                            + ResizeHandleView::thickness + 2;
    const int room = ScreenFit::availableArea(window).width();
    // The 2 covers the splitter's 1-pixel handle and the 1-pixel spacing before the right pane, so
    // together is 686. Example: a 600-pixel screen gives a scale of about 0.875, making the
    // minimums 157, 262 and 175. A room of 0 keeps the scale at 1.
    if (room > 0 && room < together)
        m_minimumScale = room / together;
    m_splitter = new QSplitter(Qt::Horizontal, window);
    m_splitter->setObjectName(QStringLiteral("columns"));
    // Columns cannot be dragged to nothing; a column is hidden through its visibility instead.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);

    // The left column: the mode switcher above the file list or the editor, or the split.
    m_leftColumn = new QWidget(m_splitter);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    m_leftColumn->setMinimumWidth(leftMinimum());
    m_leftColumn->setAcceptDrops(true);
    auto *column = new QVBoxLayout(m_leftColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_switcherHolder = new QWidget(m_leftColumn);
    m_switcherHolder->setObjectName(QStringLiteral("switcherBar"));
    auto *switcherRow = new QHBoxLayout(m_switcherHolder);
    switcherRow->setContentsMargins(30, 6, 30, 12);
    m_sidebarToolbar = new SidebarToolbar(m_switcherHolder);
    switcherRow->addWidget(m_sidebarToolbar);
    column->addWidget(m_switcherHolder);
    connect(m_sidebarToolbar, &SidebarToolbar::modeChosen, this, &PaneArrangement::setLeftSidebarMode);

    // The stack is switched by widget, not by index.
    m_leftStack = new QStackedWidget(m_leftColumn);
    m_fileListHolder = holder(QStringLiteral("fileListHolder"), m_leftStack);
    m_editorHolder = holder(QStringLiteral("editorHolder"), m_leftStack);
    m_splitColumn = new SplitColumn(m_leftStack);
    m_leftStack->addWidget(m_fileListHolder);
    m_leftStack->addWidget(m_editorHolder);
    m_leftStack->addWidget(m_splitColumn);
    column->addWidget(m_leftStack, 1);

    // The factories run after the holders exist, so each view is made as a child of its holder.
    m_fileList = makeFileList(m_fileListHolder);
    m_fileListHolder->layout()->addWidget(m_fileList);
    m_editorView = makeEditor(m_editorHolder);
    m_editorHolder->layout()->addWidget(m_editorView);

    // The main area: the diagram page beside the right pane.
    m_mainArea = new QWidget(m_splitter);
    m_mainArea->setObjectName(QStringLiteral("mainArea"));
    auto *row = new QHBoxLayout(m_mainArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_diagramView = makeDiagram(m_mainArea);
    m_diagramView->setMinimumWidth(diagramMinimum());
    row->addWidget(m_diagramView, 1);
    // A 1-pixel gap between the diagram and the right pane.
    row->addSpacing(1);
    m_rightPane = new RightPane(m_mainArea);
    m_rightPane->setObjectName(QStringLiteral("rightPane"));
    auto *pane = new QHBoxLayout(m_rightPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    m_rightHandle = new ResizeHandleView(Qt::Horizontal, m_rightPane);
    m_rightHandle->setObjectName(QStringLiteral("rightHandle"));
    pane->addWidget(m_rightHandle);
    m_rightContent = holder(QStringLiteral("rightContent"), m_rightPane);
    pane->addWidget(m_rightContent, 1);
    row->addWidget(m_rightPane);
    // The right pane starts at width 0 and hidden; the first arrange gives it its real width.
    setRightPaneWidth(0);
    m_rightPane->hide();

    m_splitter->addWidget(m_leftColumn);
    m_splitter->addWidget(m_mainArea);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // With the stretch factors, a resized window grows or shrinks only the main area. Example: a
    // window 1000 wide starts at 250 and 750.
    m_splitter->setSizes({idealLeftColumnWidth, window->width() - idealLeftColumnWidth});
    // Keeps the user's left width for later shows. Moves made while the animation is running or
    // paused are skipped, so animation steps do not overwrite it.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this]() {
        if (m_leftColumn->isVisible() && !m_animation.state())
            m_leftWidth = qMax(leftMinimum(), m_splitter->sizes().value(0));
    });
    window->setCentralWidget(m_splitter);

    // Drags are measured from the width at the press, not from the last move.
    connect(m_rightHandle, &ResizeHandleView::dragStarted, this, [this]() { m_widthAtDragStart = m_rightSidebarWidth; });
    connect(m_rightHandle, &ResizeHandleView::dragMoved, this, [this](int displacement) {
        if (!m_rightSidebarVisible)
            return;
        // The pane's left edge follows the pointer.
        m_rightSidebarWidth = clampedRightSidebarWidth(m_widthAtDragStart - displacement);
        setRightPaneWidth(int(m_rightSidebarWidth) + ResizeHandleView::thickness);
    });
    // The width is stored only once the drag ends, not on every move.
    connect(m_rightHandle, &ResizeHandleView::dragEnded, this,
            [this]() { Preferences::standard().setValue(rightSidebarWidthKey, m_rightSidebarWidth); });

    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Example: left going from 0 to 250 is 125 at t 0.5; the main area takes the rest of the
        // splitter's width.
        const int left = qRound(m_animLeftFrom + (m_animLeftTo - m_animLeftFrom) * t);
        const int right = qRound(m_animRightFrom + (m_animRightTo - m_animRightFrom) * t);
        const int total = m_splitter->width();
        m_splitter->setSizes({left, qMax(0, total - left)});
        setRightPaneWidth(right);
    });
    // Finishing reapplies the targets without animation, which restores the left minimum, hides
    // collapsed parts and emits arrangementSettled.
    connect(&m_animation, &QVariantAnimation::finished, this, [this]() { runPaneAnimation(m_animLeftVisible, m_animRightTo, false); });
}

PaneArrangement::~PaneArrangement()
{
    // Stops any running animation before the members are destroyed, so no further step or finish
    // runs during teardown.
    m_animation.stop();
}

double PaneArrangement::leftSidebarSplitHeight() const
{
    return m_splitColumn->fraction();
}

// Example: with a splitter 1200 wide, a left column of 250 and the handles, room is 644 and the
// limit stays 600. At 800 the limit is 244. At 600 room is 44, but the limit stays at the minimum,
// so the diagram gives way.
double PaneArrangement::clampedRightSidebarWidth(double width) const
{
    double upper = maximumRightSidebarWidth;
    // The pane leaves the diagram its minimum width within the window.
    const int leftWidth = m_leftColumn->isVisible() ? m_splitter->sizes().value(0) : 0;
    const double room = double(m_splitter->width() - leftWidth - m_splitter->handleWidth() - diagramMinimum() - 1
                               - ResizeHandleView::thickness);
    upper = qMin(upper, qMax(rightMinimum(), room));
    // A NaN or infinite width falls back to the default, 600.
    if (!std::isfinite(width))
        width = defaultRightSidebarWidth;
    return qBound(rightMinimum(), width, upper);
}

// A stored value of 0, or none, keeps the current value. The width is bounded only by the fixed
// limits here; arrange and windowResized fit it to the window. Nothing is rearranged until the
// next arrange.
void PaneArrangement::restorePaneSizes()
{
    Preferences &prefs = Preferences::standard();
    const double width = prefs.doubleValue(rightSidebarWidthKey, 0.0);
    if (width > 0)
        m_rightSidebarWidth = qBound(rightMinimum(), width, maximumRightSidebarWidth);
    const double fraction = prefs.doubleValue(SplitColumn::preferenceKey, 0.0);
    if (fraction > 0)
        m_splitColumn->setFraction(fraction);
}

QWidget *PaneArrangement::leftColumnContent() const
{
    // This is the holder or the split column, not the view inside it.
    return m_leftStack->currentWidget();
}

bool PaneArrangement::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

// mainOnly and mainAndRight keep the left mode as it was. arrange places the views by the layout
// AppLayoutManager reports as selected; `layout` sets only visibility and mode here.
void PaneArrangement::applyLayout(AppLayout layout)
{
    switch (layout) {
    case AppLayout::mainOnly:
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = false;
        break;
    case AppLayout::leftAndMain:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = false;
        m_leftSidebarMode = LeftSidebarMode::fileList;
        break;
    case AppLayout::leftMainRight:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = true;
        m_leftSidebarMode = LeftSidebarMode::fileList;
        break;
    case AppLayout::mainAndRight:
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = true;
        break;
    case AppLayout::leftSplitVertical:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = true;
        m_leftSidebarMode = LeftSidebarMode::splitVertical;
        break;
    case AppLayout::codeEditorLeftMainAndFileListRight:
        m_sidebarVisibility = ColumnVisibility::doubleColumn;
        m_rightSidebarVisible = true;
        m_leftSidebarMode = LeftSidebarMode::codeEditor;
        break;
    }
    arrange(true);
}

void PaneArrangement::toggleLeftSidebar(bool animated)
{
    m_sidebarVisibility = m_sidebarVisibility == ColumnVisibility::doubleColumn ? ColumnVisibility::detailOnly
                                                                                  : ColumnVisibility::doubleColumn;
    arrange(animated);
}

void PaneArrangement::toggleRightSidebar()
{
    m_rightSidebarVisible = !m_rightSidebarVisible;
    arrange(true);
}

void PaneArrangement::togglePreviewMode()
{
    // Entering saves both columns' visibility, and leaving restores both.
    if (!m_isPreviewMode) {
        m_previousSidebarVisibility = m_sidebarVisibility;
        m_previousRightSidebarVisible = m_rightSidebarVisible;
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = false;
        m_isPreviewMode = true;
    } else {
        m_sidebarVisibility = m_previousSidebarVisibility;
        m_rightSidebarVisible = m_previousRightSidebarVisible;
        m_isPreviewMode = false;
    }
    arrange(true);
}

void PaneArrangement::flipPreviewMode()
{
    // Only the left visibility is saved, so leaving shows the right pane whatever it was before.
    if (!m_isPreviewMode) {
        m_previousSidebarVisibility = m_sidebarVisibility;
        m_sidebarVisibility = ColumnVisibility::detailOnly;
        m_rightSidebarVisible = false;
        m_isPreviewMode = true;
    } else {
        m_sidebarVisibility = m_previousSidebarVisibility;
        m_rightSidebarVisible = true;
        m_isPreviewMode = false;
    }
    arrange(false);
}

void PaneArrangement::setLeftSidebarMode(LeftSidebarMode mode)
{
    // In the split layout the mode is stored, but the stack stays on the split column.
    m_leftSidebarMode = mode;
    arrange(false);
}

void PaneArrangement::arrange(bool animated)
{
    const AppLayout layout = AppLayoutManager::shared().selectedLayout();
    // The mode follows a change into or out of the split layout.
    if (m_arrangedLayout != layout) {
        // Example: going from leftSplitVertical to leftAndMain turns splitVertical back into
        // fileList.
        if (layout == AppLayout::leftSplitVertical)
            m_leftSidebarMode = LeftSidebarMode::splitVertical;
        else if (m_leftSidebarMode == LeftSidebarMode::splitVertical)
            m_leftSidebarMode = LeftSidebarMode::fileList;
        m_arrangedLayout = layout;
    }
    // Only this layout puts the file list in the right pane, and only then does the right pane get
    // a width.
    const bool fileListRight = layout == AppLayout::codeEditorLeftMainAndFileListRight;
    if (layout == AppLayout::leftSplitVertical) {
        m_switcherHolder->hide();
        // Both views move into the split; the other branch pulls them back into their holders with
        // moveInto.
        m_splitColumn->setViews(m_fileList, m_editorView);
        m_leftStack->setCurrentWidget(m_splitColumn);
    } else {
        moveInto(m_editorHolder, m_editorView);
        // The file list goes to the right pane in the code-editor layout, where its switcher
        // button is hidden.
        moveInto(fileListRight ? m_rightContent : m_fileListHolder, m_fileList);
        m_switcherHolder->show();
        m_sidebarToolbar->setShowFileListButton(!fileListRight);
        // Any other mode leaves the stack's current page as it was.
        if (m_leftSidebarMode == LeftSidebarMode::codeEditor)
            m_leftStack->setCurrentWidget(m_editorHolder);
        else if (m_leftSidebarMode == LeftSidebarMode::fileList)
            m_leftStack->setCurrentWidget(m_fileListHolder);
    }
    // Emitted before the panes move; arrangementSettled follows once they are in place.
    emit arrangementChanged();
    const bool leftVisible = m_sidebarVisibility == ColumnVisibility::doubleColumn;
    const int rightWidth = fileListRight && m_rightSidebarVisible
        ? int(clampedRightSidebarWidth(m_rightSidebarWidth)) + ResizeHandleView::thickness
        : 0;
    runPaneAnimation(leftVisible, rightWidth, animated);
}

void PaneArrangement::runPaneAnimation(bool leftVisible, int rightWidth, bool animated)
{
    // A stopped animation does not emit finished, so an interrupted target is dropped and the new
    // one starts from the current sizes.
    m_animation.stop();
    // Disabling the handle for a closing pane ends a drag in progress, through ResizeHandleView's
    // changeEvent.
    m_rightHandle->setEnabled(rightWidth > 0);
    const int total = m_splitter->width();
    // The change is applied at once when no animation is asked for, when the duration is 0, or
    // while the window is hidden.
    if (!animated || animationDurationMs <= 0 || !m_window->isVisible()) {
        // Puts back the minimum the animation lowered to 0.
        m_leftColumn->setMinimumWidth(leftMinimum());
        m_leftColumn->setVisible(leftVisible);
        if (leftVisible)
            m_splitter->setSizes({m_leftWidth, qMax(0, total - m_leftWidth)});
        setRightPaneWidth(rightWidth);
        m_rightPane->setVisible(rightWidth > 0);
        emit arrangementSettled();
        return;
    }
    const bool wasLeftVisible = m_leftColumn->isVisible();
    // Keeps the current left width before a collapse, so a later show returns to it.
    if (wasLeftVisible && m_splitter->sizes().value(0) > 0)
        m_leftWidth = qMax(leftMinimum(), m_splitter->sizes().value(0));
    m_animLeftFrom = wasLeftVisible ? m_splitter->sizes().value(0) : 0;
    m_animLeftTo = leftVisible ? m_leftWidth : 0;
    m_animRightFrom = m_rightPane->isVisible() ? m_rightPane->width() : 0;
    m_animRightTo = rightWidth;
    m_animLeftVisible = leftVisible;
    // When nothing moves, the immediate path still emits arrangementSettled.
    if (m_animLeftFrom == m_animLeftTo && m_animRightFrom == m_animRightTo && wasLeftVisible == leftVisible) {
        runPaneAnimation(leftVisible, rightWidth, false);
        return;
    }
    // Both parts are shown with no left minimum, so they can shrink to 0 during the steps; the
    // finishing call hides any that end collapsed.
    m_leftColumn->setMinimumWidth(0);
    m_leftColumn->setVisible(true);
    m_rightPane->setVisible(true);
    m_animation.setDuration(animationDurationMs);
    m_animation.start();
}

void PaneArrangement::setRightPaneWidth(int width)
{
    // A narrower window narrows the pane down to its minimum; the diagram keeps its own.
    m_rightPane->setWidths(width, int(rightMinimum()) + ResizeHandleView::thickness);
}

void PaneArrangement::windowResized()
{
    // The stored width is not changed, only the shown one, so widening the window again restores
    // it.
    if (m_rightPane && m_rightPane->isVisible() && m_rightPane->width() > 0 && !isAnimating()) {
        const int width = int(clampedRightSidebarWidth(m_rightSidebarWidth)) + ResizeHandleView::thickness;
        setRightPaneWidth(width);
    }
}
