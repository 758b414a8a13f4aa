#pragma once

#include "sidebar/FileListState.h"
#include "sidebar/SidebarDrag.h"
#include "sidebar/VirtualFolder.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class FileListHost;
class FileListModel;
class FileTreeView;
#include <QDialog>
class QLabel;
class QLineEdit;
class QMimeData;
class QMenu;
#include <QMessageBox>
class QStackedWidget;

// The sidebar file list: a search row above the tree of virtual folders and root files. Selecting
// a file opens it; the selection follows the application's current file. Everything it asks of
// the application goes through the FileListHost it is handed (without one the list is empty and
// inert).
class FileListView : public QWidget
{
    Q_OBJECT
public:
    using DropItem = ::DropItem;

    explicit FileListView(FileListHost *host = nullptr, QWidget *parent = nullptr);
    ~FileListView() override;

    FileListHost *host() const;

    // The main window's list of files (the recent files), refreshed by the list.
    QStringList fileList() const { return m_fileList; }
    void setFileList(const QStringList &files);
    // The selected file; a change made here opens it.
    std::optional<QString> selectedFilePath() const { return m_selectedFilePath; }
    void setSelectedFilePath(const std::optional<QString> &path);

    QString searchText() const;
    void setSearchText(const QString &text);
    std::optional<QString> currentTitle() const { return m_currentTitle; }
    bool isLoading() const { return m_isLoading; }
    bool listHasFocus() const;

    // What the list shows, derived from the live tree.
    QList<FileTreeItem> treeItems() const;
    QList<FileTreeItem> filteredItems() const;
    QStringList visibleFilePaths() const;
    void moveSelection(FileListState::Direction direction);

    // Actions of the list, its rows and its folders.
    void refreshFileList();
    void reportFileListLoaded();
    // Takes out the row of the path in that folder (a null id: the top level), or without a
    // folder the path's last entry; the file's leftovers go once no row lists it.
    void removeFile(const QString &path, const std::optional<QUuid> &folder = std::nullopt);
    void createFolderFromDialog();
    void confirmFolderRemoval(const QUuid &folderId);
    void handleDrop(const DropItem &item, const QUuid &targetFolderId);
    // The items of one drop on a folder row: the tree is written, and the list rebuilt, once
    // for them all.
    void handleDrop(const QList<DropItem> &items, const QUuid &targetFolderId);
    void renameFolder(const QUuid &folderId, const QString &name);
    void saveRow(const QString &path);
    void saveRowAs(const QString &path);
    // A file dropped on a file row joins the folder that row stands in (a null id: the top level).
    void dropOnFileRow(const QUuid &rowFolder, const QString &droppedPath);
    void createNewFile(const std::optional<QUuid> &folderId);
    void setFolderExpanded(const QUuid &folderId, bool expanded);

    // Opening a file from the selection.
    void handleSelectionChange(const std::optional<QString> &oldValue, const std::optional<QString> &newValue);
    void openFile(const QString &path);
    void openFileDirectly(const QString &path);
    void restoreSelectionAndExpandFolders();
    // The selection follows the current file, unless a choice made in the list waits to open.
    void selectCurrentFile();
    // Files and folders dropped from another program below the rows go to `handler` (the
    // window's drop handling), which says whether it took them.
    void setEmptyAreaDropHandler(std::function<bool(const QMimeData *)> handler);

    // The two dialogs (window-modal, shown without blocking).
    void showNewFolderDialog(const std::optional<QUuid> &parentFolderId);
    QDialog *newFolderDialog() const { return m_newFolderDialog; }
    QMessageBox *removeFolderDialog() const { return m_removeFolderDialog; }
    std::optional<QUuid> folderToCreateIn() const { return m_folderToCreateIn; }
    std::optional<QUuid> folderToDelete() const { return m_folderToDelete; }
    QString newFolderName() const { return m_newFolderName; }
    void setNewFolderName(const QString &name) { m_newFolderName = name; }

    // Menus, built for the row or the empty area they belong to.
    // The menu of the row of `path` in `folder` (a null id: the top level; none: the path's last row).
    QMenu *buildFileRowMenu(const QString &path, const std::optional<QUuid> &folder = std::nullopt);
    QMenu *buildFolderRowMenu(const QUuid &folderId);
    QMenu *buildListMenu();

    FileTreeView *treeView() const { return m_tree; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *emptyLabel() const { return m_empty; }
    FileListModel *model() const { return m_model; }

signals:
    void selectedFilePathChanged();
    void currentTitleChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void applyExpansion(const QModelIndex &parent);
    void showSelectionInTree();
    void publishTree();
    void finishOpening(const QString &path);
    void missingFile(const QString &path);
    void onRowContextMenu(const QModelIndex &index, const QPoint &globalPos);
    // The row's own menu (a file's or a folder's) at `globalPos`.
    void popupRowMenu(const QModelIndex &index, const QPoint &globalPos);
    void removeFolderConfirmed();
    // Takes the waiting choice of `path` for opening; false when a later choice took its place
    // or another file became current meanwhile.
    bool takeChoice(const QString &path);

    QPointer<FileListHost> m_host;
    QStringList m_fileList;
    std::optional<QString> m_selectedFilePath;
    // The folder of the row that shows the selection: a file listed twice keeps the row chosen.
    std::optional<std::pair<QString, QUuid>> m_selectedRow;
    // The row the arrow keys go on from while the highlight went back to the file shown: the
    // row of a file that could not be opened. Any other selection forgets it.
    std::optional<std::pair<QString, QUuid>> m_keyboardRow;
    // The highlighted row when it is `path`'s.
    std::optional<std::pair<QString, QUuid>> rowOf(const QString &path) const;
    // Highlights the row of the file shown after `row` failed to open; the arrow keys go on
    // from `row`.
    void returnToShownFile(const std::optional<std::pair<QString, QUuid>> &row);
    bool m_isLoading = false;
    std::optional<QUuid> m_folderToDelete;
    std::optional<QUuid> m_folderToCreateIn;
    QString m_newFolderName = QStringLiteral("New Folder");
    std::optional<QString> m_currentTitle;
    // A selection that opens on the next turn, with the file current when it was made.
    struct Choice
    {
        QString path;
        std::optional<QString> currentThen;
    };
    std::optional<Choice> m_choice;
    // The selection changes by the user's click or key on the list: the file opens at once, so
    // the input that follows it goes to that file.
    bool m_userChoosing = false;
    // The user chose the row of `path` in `folder` (a null id: the top level).
    void chooseRow(const QString &path, const QUuid &folder);
    // The folders holding the current file were opened once, for the start; after that a folder
    // the user closed stays closed when the list is shown again.
    bool m_openedFoldersOfCurrentFile = false;

    QLabel *m_title;
    QLineEdit *m_search;
    QStackedWidget *m_stack;
    FileTreeView *m_tree;
    QLabel *m_empty;
    FileListModel *m_model;
    QPointer<QDialog> m_newFolderDialog;
    QPointer<QMessageBox> m_removeFolderDialog;
    bool m_syncingView = false;
    // The top-level entries the model holds, and whether the tree changed since it was built.
    QStringList m_shownTopLevel;
    bool m_treeChanged = true;
};
