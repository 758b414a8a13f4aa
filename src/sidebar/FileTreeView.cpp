/*
 * Turns raw mouse, key, focus and drag events on the sidebar tree into the signals the file list
 * acts on. A left press on a file row emits fileChosen after the base class has moved the
 * selection; a held press arms a single-shot timer that emits fileRowLongPressed; right or Control
 * clicks, the menu key and close-button hits each go out as their own signal. Drags start from the
 * row remembered at the press (m_dragRow), so the row pressed is the row moved, and drops are
 * sorted with SidebarDrag into row moves, outside files on a row, or the empty-area handler. Hover
 * and drop-target rows are kept as persistent indexes, and a change repaints only the old and new
 * rectangles.
 */
#include "sidebar/FileTreeView.h"

#include "sidebar/FileListModel.h"
#include "sidebar/FileListRowDelegate.h"
#include "platform/OutsideFileDrop.h"
#include "platform/PageDragSource.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QToolTip>

// Double-click expansion, edit triggers and auto-expansion during drags are all off, so only the
// overridden handlers decide what a click, a double click or a hovering drag does. The focused
// highlight is read from the palette before applySelectionColour overwrites it, so it can be put
// back when focus returns.
FileTreeView::FileTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setMouseTracking(true);
    setUniformRowHeights(false);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoExpandDelay(-1);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
    setAnimated(false);
    // WA_Hover makes the viewport receive HoverLeave, which viewportEvent uses to clear the
    // hovered row.
    viewport()->setAttribute(Qt::WA_Hover);
    m_focusedHighlight = palette().color(QPalette::Active, QPalette::Highlight);
    applySelectionColour();
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    // The slot reads m_pressedPath when the timer fires, so it reports the file of the latest left
    // press on a file row; a new press, a move past the slop, a release or a drag stops the timer
    // first.
    connect(m_longPress, &QTimer::timeout, this, [this]() { emit fileRowLongPressed(m_pressedPath); });
}

void FileTreeView::setListHasFocus(bool focus)
{
    // An unchanged value returns early, so a repeated focus notification neither rewrites the
    // palette nor repaints the whole viewport.
    if (focus == m_listHasFocus)
        return;
    m_listHasFocus = focus;
    applySelectionColour();
    viewport()->update();
}

QColor FileTreeView::selectionColour() const
{
    return m_listHasFocus ? m_focusedHighlight : QColor(0xDC, 0xDC, 0xDC);
}

void FileTreeView::applySelectionColour()
{
    // The whole row, the disclosure area included, takes one selection colour.
    QPalette pal = palette();
    // Both palette groups get the same colour, so window activation does not change the highlight;
    // only m_listHasFocus switches it.
    pal.setColor(QPalette::Active, QPalette::Highlight, selectionColour());
    pal.setColor(QPalette::Inactive, QPalette::Highlight, selectionColour());
    setPalette(pal);
}

void FileTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // Every ancestor is checked, and one collapsed ancestor anywhere above the row stops the
    // scroll. E.g. for a file in folder B inside open folder A, with B closed, the loop stops at B
    // and the view does not move.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        if (!isExpanded(parent))
            return;
    QTreeView::scrollTo(index, hint);
}

void FileTreeView::setEmptyAreaDropHandler(std::function<bool(const QMimeData *)> handler)
{
    m_emptyAreaDrop = std::move(handler);
}

bool FileTreeView::isEditingIndex(const QModelIndex &index) const
{
    // m_editing is set only when the base edit actually opened an editor and is cleared in
    // closeEditor, so this tells which single row is being edited.
    return state() == QAbstractItemView::EditingState && m_editing == index;
}

bool FileTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool started = QTreeView::edit(index, trigger, event);
    if (started)
        m_editing = index;
    return started;
}

void FileTreeView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Cleared before the base closes the editor, so whatever the close sets off already sees no
    // row being edited.
    m_editing = QPersistentModelIndex();
    QTreeView::closeEditor(editor, hint);
}

void FileTreeView::setHovered(const QModelIndex &index)
{
    if (index == m_hovered)
        return;
    // Only the old and new rows are repainted; an invalid index, as on leaving the view, repaints
    // just the old one.
    const QModelIndex old = m_hovered;
    m_hovered = index;
    if (old.isValid())
        viewport()->update(visualRect(old));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void FileTreeView::setDropTarget(const QModelIndex &index)
{
    if (index == m_dropTarget)
        return;
    // Same scheme as the hovered row: only the two affected rectangles are redrawn.
    const QModelIndex old = m_dropTarget;
    m_dropTarget = index;
    if (old.isValid())
        viewport()->update(visualRect(old));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

bool FileTreeView::onCloseButton(const QModelIndex &index, const QPoint &pos) const
{
    if (!index.isValid())
        return false;
    // With another delegate installed, no position counts as a close button.
    auto *rows = qobject_cast<FileListRowDelegate *>(itemDelegate());
    // closeButtonRect is given a rectangle spanning the whole viewport width at the row's height,
    // and the result is grown by 2 pixels on every side so a near miss still hits. The delegate
    // decides per row and per selection state whether the button shows at all.
    const QRect row(0, visualRect(index).top(), viewport()->width(), visualRect(index).height());
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    return rows && rows->showsCloseButton(index, selected)
           && FileListRowDelegate::closeButtonRect(row).adjusted(-2, -2, 2, 2).contains(pos);
}

void FileTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Any new press cancels a pending long press before this press is classified.
    m_longPress->stop();
#ifdef Q_OS_MACOS
    // Control-click is the Mac's right click (Qt reports the Control key as Meta there).
    const bool contextClick = event->button() == Qt::RightButton
                              || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier));
#else
    const bool contextClick = event->button() == Qt::RightButton;
#endif
    // Context clicks return before the base handler, so a right click neither moves the selection
    // nor arms a drag or a long press.
    if (contextClick) {
        if (index.isValid())
            emit rowContextMenuRequested(index, event->globalPosition().toPoint());
        else
            emit emptyContextMenuRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // A close-button hit is consumed as well, so clicking the button does not select its row.
    if (event->button() == Qt::LeftButton && onCloseButton(index, event->position().toPoint())) {
        emit closeButtonClicked(index);
        event->accept();
        return;
    }
    // Only a left press records a drag row; any other button clears it, so mouseMoveEvent cannot
    // start a drag from it.
    m_dragRow = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_dragFrom = event->position().toPoint();
    // Only file rows arm the long-press timer: a folder row never leads to fileRowLongPressed.
    if (event->button() == Qt::LeftButton && index.isValid() && !index.data(FileListModel::IsFolderRole).toBool()) {
        m_pressedPath = index.data(FileListModel::PathRole).toString();
        m_pressedAt = event->position().toPoint();
        m_longPress->start();
    }
    // The current index is saved before the base handler moves it, so a press on a folder can
    // restore the file that was current.
    const QPersistentModelIndex selectedBefore = currentIndex();
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    if (index.data(FileListModel::IsFolderRole).toBool()) {
        // A folder row is no selection: the selected file stays selected.
        if (selectedBefore.isValid() && selectedBefore != index)
            selectionModel()->setCurrentIndex(selectedBefore, QItemSelectionModel::ClearAndSelect);
        return;
    }
    // Emitted on every left press on a file row, even when that row was already selected, with the
    // row's own folder, so two rows of one file stay apart.
    emit fileChosen(index.data(FileListModel::PathRole).toString(), FileListModel::folderOf(index));
}

void FileTreeView::keyPressEvent(QKeyEvent *event)
{
    // Comparing the current index before and after the base handler means only a key that moved to
    // a different file row emits fileChosen; moving onto a folder row, or a key that leaves the
    // row in place, emits nothing.
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now != before && !now.data(FileListModel::IsFolderRole).toBool())
        emit fileChosen(now.data(FileListModel::PathRole).toString(), FileListModel::folderOf(now));
}

void FileTreeView::focusInEvent(QFocusEvent *event)
{
    const bool hadCurrent = currentIndex().isValid();
    QTreeView::focusInEvent(event);
    // The tree makes its first row current when it gains focus other than by a click (a menu or
    // a dialog closing, the window coming forward); that row was chosen by no one.
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

QItemSelectionModel::SelectionFlags FileTreeView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // One file is always the selected one: a Control-click selects like a click, where the
    // tree's own would take the selection away from the selected row.
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(index, event);
    // Any command carrying the Deselect bit becomes ClearAndSelect of whole rows, so the clicked
    // row ends up selected instead of cleared.
    if (command & QItemSelectionModel::Deselect)
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

void FileTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a folder row, with no editor open and not hit on its close button, starts a rename.
    // Passing AllEditTriggers lets edit go ahead although the constructor set NoEditTriggers, so
    // this is the only way into editing.
    if (index.isValid() && index.data(FileListModel::IsFolderRole).toBool() && state() != EditingState
        && !onCloseButton(index, event->position().toPoint())) {
        edit(index, QAbstractItemView::AllEditTriggers, event);
        event->accept();
        return;
    }
    // Files are not renamed here; a double click on a file is a click.
    event->accept();
}

void FileTreeView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The straight-line distance from the press point must exceed longPressSlop. E.g. a move of 6
    // right and 8 down is exactly 10 and still counts as holding still.
    if (m_longPress->isActive() && QLineF(pos, m_pressedAt).length() > longPressSlop)
        m_longPress->stop();
    const QModelIndex index = indexAt(pos);
    setHovered(index);
    if (onCloseButton(index, pos))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    // With no button down the base handler runs as usual. With a button down it is skipped, and
    // that keeps a sweep across rows from selecting them.
    if (event->buttons() == Qt::NoButton) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // With the button held, the pressed row is dragged once the pointer has moved far enough;
    // sweeping over other rows selects none of them.
    if ((event->buttons() & Qt::LeftButton) && m_dragRow.isValid() && state() != EditingState
        && (pos - m_dragFrom).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag(Qt::MoveAction);
        m_dragRow = QPersistentModelIndex();
    }
    event->accept();
}

void FileTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress->stop();
    // Clearing the drag row on release means a later move needs a fresh press before it can start
    // a drag.
    m_dragRow = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(event);
}

void FileTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepting the event in every case keeps it from reaching the parent widgets.
    event->accept();
    // Mouse presses opened their menu already.
    if (event->reason() != QContextMenuEvent::Keyboard)
        return;
    const QModelIndex index = currentIndex();
    // The row menu opens only for a current row that is also selected; otherwise the list menu
    // opens 8 pixels in from the viewport's top-left corner.
    if (index.isValid() && selectionModel()->isSelected(index)) {
        // Scrolled first so visualRect lies on screen; the override skips rows inside closed
        // folders.
        scrollTo(index);
        const QRect row = visualRect(index);
        // The menu hangs just under the row: for a row spanning y 40 to 59, it opens at the row's
        // left plus 8 and y 59, mapped to global coordinates.
        emit rowMenuKeyPressed(index, viewport()->mapToGlobal(QPoint(row.left() + 8, row.bottom())));
    } else {
        emit emptyContextMenuRequested(viewport()->mapToGlobal(QPoint(8, 8)));
    }
}

void FileTreeView::leaveEvent(QEvent *event)
{
    setHovered({});
    viewport()->unsetCursor();
    QTreeView::leaveEvent(event);
}

bool FileTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        // Returning true consumes the tooltip event, so over the button the base handler's row
        // tooltip does not appear.
        if (onCloseButton(index, help->pos())) {
            QToolTip::showText(help->globalPos(), index.data(FileListModel::IsFolderRole).toBool()
                                                      ? QStringLiteral("Close folder")
                                                      : QStringLiteral("Close file"),
                               viewport());
            return true;
        }
    } else if (event->type() == QEvent::HoverLeave) {
        setHovered({});
    }
    return QTreeView::viewportEvent(event);
}

void FileTreeView::startDrag(Qt::DropActions)
{
    m_longPress->stop();
    // The source is the row pressed, not currentIndex, so dragging a folder works although
    // mousePressEvent put the selection back on the previous file.
    const QModelIndex source = m_dragRow;
    if (!source.isValid())
        return;
    const bool isFolder = source.data(FileListModel::IsFolderRole).toBool();
    // A file row says which folder it stands in; a row outside every folder is at root level.
    const QUuid fromFolder = source.parent().isValid() ? source.parent().data(FileListModel::FolderIdRole).toUuid() : QUuid();
    QMimeData *data = isFolder ? SidebarDrag::folderRowData(source.data(FileListModel::FolderIdRole).toUuid())
                               : SidebarDrag::fileRowData(source.data(FileListModel::PathRole).toString(), fromFolder);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The drag image: the row's icon and name on the control background, rounded.
    const QString name = source.data().toString();
    const QFontMetrics metrics(font());
    // Width is 16 for the icon, a 6-pixel gap, the text's advance and 16 of padding; height is the
    // taller of 16 and the font height, plus 16. E.g. a name 80 pixels wide in a 14-pixel font
    // gives 118 by 32.
    const QSize size(16 + 6 + metrics.horizontalAdvance(name) + 16, std::max(16, metrics.height()) + 16);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels and tagged with the ratio, so painting and the hot spot
    // stay in logical pixels.
    QPixmap image(size * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Button));
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
        p.setBrush(isFolder ? QColor(0x4A, 0x90, 0xE2) : QColor(52, 199, 89));
        // A 14-pixel square at x 8, centred vertically, stands in for the icon; the text starts at
        // x 30 (8 + 16 + 6).
        p.drawRoundedRect(QRectF(8, size.height() / 2.0 - 7, 14, 14), 2, 2);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(8 + 16 + 6, 0, size.width(), size.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(8, size.height() / 2));
    // Move and copy are offered with move as the default; exec does not return until the drag has
    // ended.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

bool FileTreeView::acceptsDrop(const QModelIndex &index, const QMimeData *data) const
{
    // Folder rows and file rows accept different payloads, each judged by SidebarDrag; below the
    // rows nothing is a row drop.
    if (!index.isValid())
        return false;
    if (index.data(FileListModel::IsFolderRole).toBool())
        return SidebarDrag::folderRowAccepts(data);
    return SidebarDrag::fileRowAccepts(data);
}

bool FileTreeView::takesOnEmptyArea(const QModelIndex &index, const QMimeData *data) const
{
    // Below the rows, and on a file's row what it does not take: the window's drop.
    const bool fileRowLeavesIt = index.isValid() && !index.data(FileListModel::IsFolderRole).toBool()
                                 && !SidebarDrag::fileRowAccepts(data);
    // E.g. local files from another program dropped on a file row that refuses them still reach
    // the window's handler, but only if a handler is set.
    return (!index.isValid() || fileRowLeavesIt) && m_emptyAreaDrop && SidebarDrag::carriesLocalFiles(data);
}

void FileTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag out of one of the application's pages brings no files: what it names is the page's.
    if (PageDragSource::startedInAPage(event)) {
        event->ignore();
        return;
    }
    const QMimeData *data = event->mimeData();
    // The list's own rows are accepted on entry anywhere; dragMoveEvent decides for each position
    // whether a row takes them.
    if (data && data->hasFormat(SidebarDrag::rowMimeType)) {
        event->acceptProposedAction();
        return;
    }
    // Files from another program stay where they are: never taken as a move.
    if (data && data->hasUrls()) {
        OutsideFileDrop::accept(event);
        return;
    }
    event->ignore();
}

void FileTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (PageDragSource::startedInAPage(event)) {
        setDropTarget({});
        event->ignore();
        return;
    }
    // The target is decided again on every move. Accepting with visualRect tells Qt the answer
    // holds while the pointer stays inside that row.
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool row = event->mimeData()->hasFormat(SidebarDrag::rowMimeType);
    const Qt::DropAction outside = OutsideFileDrop::action(event);
    // A row drag needs no outside action, while an outside drag whose action is IgnoreAction is
    // turned away even over a row that would take it.
    if (acceptsDrop(index, event->mimeData()) && (row || outside != Qt::IgnoreAction)) {
        setDropTarget(index);
        event->setDropAction(row ? Qt::MoveAction : outside);
        event->accept(visualRect(index));
    } else if (takesOnEmptyArea(index, event->mimeData())) {
        setDropTarget({});
        OutsideFileDrop::accept(event);
    } else {
        setDropTarget({});
        event->ignore();
    }
}

void FileTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTarget({});
    QTreeView::dragLeaveEvent(event);
}

void FileTreeView::dropEvent(QDropEvent *event)
{
    // The row under the drop is read before the highlight is cleared, and the highlight is cleared
    // before any of the ways out.
    const QModelIndex index = indexAt(event->position().toPoint());
    setDropTarget({});
    if (PageDragSource::startedInAPage(event)) {
        event->ignore();
        return;
    }
    const QMimeData *data = event->mimeData();
    const bool row = data->hasFormat(SidebarDrag::rowMimeType);
    // Files from another program are listed where they are: the drop is never answered as a
    // move (the program would take them as moved away).
    if (!row && OutsideFileDrop::action(event) == Qt::IgnoreAction) {
        OutsideFileDrop::refuse(event);
        return;
    }
    // Drops the empty area takes go to the window's handler, and its answer decides between
    // accepting and refusing.
    if (takesOnEmptyArea(index, data)) {
        if (m_emptyAreaDrop(data))
            OutsideFileDrop::accept(event);
        else
            OutsideFileDrop::refuse(event);
        return;
    }
    if (!acceptsDrop(index, data)) {
        event->ignore();
        return;
    }
    // A drop of thousands of files takes a while to go in: the pointer says it is under way.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // The scope guard restores the cursor however the function ends.
    const auto restoreCursor = qScopeGuard([]() { QGuiApplication::restoreOverrideCursor(); });
    // A drop that brings nothing into the list is refused (what was left out is said).
    bool taken = false;
    if (index.data(FileListModel::IsFolderRole).toBool()) {
        // A folder row takes the items SidebarDrag extracts and reports separately what it leaves
        // out, so a partly taken drop is both done and explained.
        const QList<DropItem> items = SidebarDrag::folderRowItems(data);
        taken = !items.isEmpty();
        if (taken)
            emit folderDrop(index.data(FileListModel::FolderIdRole).toUuid(), items);
        if (const QStringList leftOut = SidebarDrag::folderRowLeftOut(data); !leftOut.isEmpty())
            emit dropLeftOut(leftOut);
    } else {
        // A file row takes only diagram files, which join the folder the row stands in.
        const QStringList paths = SidebarDrag::droppedDiagramFiles(data);
        taken = !paths.isEmpty();
        if (taken)
            emit fileRowDrop(FileListModel::folderOf(index), paths);
    }
    // Row drags are answered as moves; outside files are accepted through OutsideFileDrop, which
    // never answers with a move.
    if (!taken)
        OutsideFileDrop::refuse(event);
    else if (row) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else
        OutsideFileDrop::accept(event);
}
