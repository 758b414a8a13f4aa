#pragma once

#include "sidebar/SidebarDrag.h"

#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>
#include <functional>

// The sidebar's tree: tracks the row under the pointer and under a drag, turns clicks on a
// row's close button, right clicks and drops into signals, and drags rows under the sidebar's
// private type.
class FileTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit FileTreeView(QWidget *parent = nullptr);

    // A press held this long on a file row, moving no further than the slop, is a long press.
    static constexpr int longPressMs = 500;
    static constexpr int longPressSlop = 10;

    QModelIndex hoveredIndex() const { return m_hovered; }
    QModelIndex dropTargetIndex() const { return m_dropTarget; }
    bool isEditingIndex(const QModelIndex &index) const;
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Keyboard focus is inside the file list column.
    bool listHasFocus() const { return m_listHasFocus; }
    void setListHasFocus(bool focus);
    // Behind the selected row: the highlight while the list has focus, a light grey otherwise.
    QColor selectionColour() const;
    // A row inside a closed folder is not brought into view: that would open the folder in the
    // view while the stored tree keeps it closed.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // Files and folders dragged from another program onto the area below the rows go here (the
    // window's own drop handling); true when it takes them. Without one such drops are refused.
    void setEmptyAreaDropHandler(std::function<bool(const QMimeData *)> handler);

signals:
    void closeButtonClicked(const QModelIndex &index);
    // A right click (on macOS also a Control-click) on a row, with the global position for its
    // menu.
    void rowContextMenuRequested(const QModelIndex &index, const QPoint &globalPos);
    // The menu key while the list has a selected row.
    void rowMenuKeyPressed(const QModelIndex &index, const QPoint &globalPos);
    // The mouse held down on a file row for half a second without moving away.
    void fileRowLongPressed(const QString &path);
    // A right click outside every row.
    void emptyContextMenuRequested(const QPoint &globalPos);
    void folderDrop(const QUuid &folderId, const QList<DropItem> &items);
    // Files dropped on a file row, with the folder that row stands in (a null id: the top level).
    void fileRowDrop(const QUuid &rowFolder, const QStringList &paths);
    // Files and folders of a drop on a folder row that it leaves out.
    void dropLeftOut(const QStringList &paths);
    // The user chose a file row (its file, and the folder it stands in: a null id for the top
    // level): a click, or a key of the tree that moved to it. Focus alone, however it comes,
    // chooses nothing.
    void fileChosen(const QString &path, const QUuid &folder);

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHovered(const QModelIndex &index);
    void setDropTarget(const QModelIndex &index);
    bool acceptsDrop(const QModelIndex &index, const QMimeData *data) const;
    bool takesOnEmptyArea(const QModelIndex &index, const QMimeData *data) const;
    bool onCloseButton(const QModelIndex &index, const QPoint &pos) const;
    void applySelectionColour();

    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_dropTarget;
    QPersistentModelIndex m_editing;
    // A press that becomes a long press when held still long enough.
    QTimer *m_longPress = nullptr;
    QString m_pressedPath;
    QPoint m_pressedAt;
    // The row the left button went down on, and where: a drag moves that row, wherever the
    // pointer has got to by the time the drag starts.
    QPersistentModelIndex m_dragRow;
    QPoint m_dragFrom;
    std::function<bool(const QMimeData *)> m_emptyAreaDrop;
    bool m_listHasFocus = false;
    QColor m_focusedHighlight;
};
