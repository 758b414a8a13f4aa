/*
 * Builds the sidebar column: a fixed-height title line, a search field, and a stack that shows
 * either the file tree or an empty-state label. It keeps all three in step with the host. Host
 * signals and notifications lead to rebuild and selectCurrentFile. rebuild derives the items
 * through FileListState, filters them, and resets the model only when the top-level ids change or
 * the tree is marked changed. The selection is kept as a path plus the row (path, folder) it was
 * chosen on, so a file listed twice keeps its highlight on that row. m_syncingView brackets
 * changes the view makes itself, and row actions, drops and renames run later through queued
 * connections or zero-delay timers.
 */
#include "sidebar/FileListView.h"
#include "sidebar/SidebarDrag.h"
#include "platform/OutsideText.h"

#include "platform/ConsoleLog.h"
#include "platform/NotificationCenter.h"
#include "sidebar/FileListHost.h"
#include "sidebar/FileListModel.h"
#include "sidebar/FileListRowDelegate.h"
#include "sidebar/FileTreeView.h"
#include "sidebar/VirtualFolderManager.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "cloud/ShareSheet.h"
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Lets the selection log print an absent path as nil instead of an empty string.
QString orNil(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("nil"));
}

// Draws a 32-pixel transparent image: a 3-pixel ring over 5..21 and a handle from (19,19) to
// (27,27), both in the given colour.
QIcon magnifierIcon(const QColor &colour)
{
    QPixmap image(32, 32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3));
    p.drawEllipse(QRectF(5, 5, 16, 16));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(image);
}

} // namespace

FileListView::FileListView(FileListHost *host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("fileListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = new QLabel(this);
    OutsideText::showPlain(m_title); // a document's own title line
    m_title->setObjectName(QStringLiteral("fileListTitle"));
    m_title->setContentsMargins(8, 6, 8, 0);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // The title's line is there with or without a title: the rows below never move when a
    // file opened by a press on its row brings a title or takes one away, so the row under the
    // pointer stays the row a drag or a click acts on.
    m_title->setFixedHeight(QFontMetrics(titleFont).height() + m_title->contentsMargins().top()
                            + m_title->contentsMargins().bottom());
    column->addWidget(m_title);

    auto *searchRow = new QWidget(this);
    searchRow->setObjectName(QStringLiteral("searchRow"));
    searchRow->setAutoFillBackground(true);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(8, 8, 8, 8);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("fileListSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search files..."));
    m_search->setClearButtonEnabled(true);
    // The icon's colour is read from the palette once, here, and baked into a pixmap.
    m_search->addAction(magnifierIcon(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
    searchLayout->addWidget(m_search);
    column->addWidget(searchRow);

    m_stack = new QStackedWidget(this);
    m_tree = new FileTreeView(m_stack);
    m_tree->setObjectName(QStringLiteral("fileListTree"));
    m_model = new FileListModel(this);
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new FileListRowDelegate(m_tree));
    // The stack's second page. rebuild switches to it whenever no top-level item is left to show.
    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(QStringLiteral("fileListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    m_empty->setPalette(emptyPalette);
    // A custom menu policy lets a right click on the empty label still offer New File and New
    // Folder.
    m_empty->setContextMenuPolicy(Qt::CustomContextMenu);
    m_stack->addWidget(m_tree);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    // Arrow keys move the selection anywhere in the column.
    m_search->installEventFilter(this);
    m_tree->installEventFilter(this);

    // Every keystroke rebuilds, and rebuild returns early when the kept top-level items stay the
    // same.
    connect(m_search, &QLineEdit::textChanged, this, [this]() { rebuild(); });
    // Runs on every focus move in the application. It tells the tree whether focus now lies
    // anywhere in this column, the search field included.
    connect(qApp, &QApplication::focusChanged, this, [this]() { m_tree->setListHasFocus(listHasFocus()); });

    // Row actions run on a later turn, so the tree is never rebuilt under the event that asked.
    connect(m_tree, &FileTreeView::closeButtonClicked, this, [this](const QModelIndex &index) {
        // The folder id is recorded in m_folderToDelete before the confirmation opens.
        // removeFolderConfirmed reads it afterwards.
        if (index.data(FileListModel::IsFolderRole).toBool()) {
            const QUuid id = index.data(FileListModel::FolderIdRole).toUuid();
            QTimer::singleShot(0, this, [this, id]() {
                m_folderToDelete = id;
                confirmFolderRemoval(id);
            });
        } else {
            const QString path = index.data(FileListModel::PathRole).toString();
            // The path and folder are copied out now, because the index may no longer be valid
            // once the timer fires after a rebuild.
            const QUuid folder = FileListModel::folderOf(index);
            QTimer::singleShot(0, this, [this, path, folder]() { removeFile(path, folder); });
        }
    });
    // Only a user's choice of a row opens it; the tree's own current row follows the selection.
    connect(m_tree, &FileTreeView::fileChosen, this, &FileListView::chooseRow);
    connect(m_tree, &FileTreeView::rowContextMenuRequested, this, &FileListView::onRowContextMenu);
    connect(m_tree, &FileTreeView::rowMenuKeyPressed, this, &FileListView::popupRowMenu);
    // A long press on a file row is only noted.
    connect(m_tree, &FileTreeView::fileRowLongPressed, this, [](const QString &path) {
        std::fprintf(stdout, "[File List Context Menu] - Long press detected for: %s\n",
                     logSafeText(path).toUtf8().constData());
        std::fflush(stdout);
    });
    connect(m_tree, &FileTreeView::emptyContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = buildListMenu();
        menu->popup(pos);
    });
    connect(m_empty, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = buildListMenu();
        menu->popup(m_empty->mapToGlobal(pos));
    });
    // Queued, so handleDrop runs after the drop event has returned.
    connect(m_tree, &FileTreeView::folderDrop, this,
            [this](const QUuid &target, const QList<DropItem> &items) { handleDrop(items, target); },
            Qt::QueuedConnection);
    connect(m_tree, &FileTreeView::dropLeftOut, this, [this](const QStringList &paths) {
        if (m_host)
            m_host->showNotice(SidebarDrag::folderRowLeftOutNotice(paths));
    });
    connect(m_tree, &FileTreeView::fileRowDrop, this,
            [this](const QUuid &rowFolder, const QStringList &paths) {
                // Each dropped path is handed on alone, with the folder of the row it landed on.
                for (const QString &path : paths)
                    dropOnFileRow(rowFolder, path);
            },
            Qt::QueuedConnection);
    // Queued, so renameFolder runs after the model's edit has returned, not inside it.
    connect(m_model, &FileListModel::folderRenamed, this,
            [this](const QUuid &id, const QString &name) { renameFolder(id, name); }, Qt::QueuedConnection);
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // While rebuild replays the stored expansion, m_syncingView is set, so those expansions
        // are not written back as user changes.
        if (!m_syncingView)
            setFolderExpanded(index.data(FileListModel::FolderIdRole).toUuid(), true);
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_syncingView)
            setFolderExpanded(index.data(FileListModel::FolderIdRole).toUuid(), false);
    });

    // A title that is missing, not a string or empty clears the title. The label still keeps its
    // height, so the rows do not shift.
    NotificationCenter::defaultCenter().observe(
        QStringLiteral("MSDTitleDidChange"), this, [this](const QVariant &, const QVariantMap &userInfo) {
            const QVariant title = userInfo.value(QStringLiteral("title"));
            const bool usable = title.typeId() == QMetaType::QString && !title.toString().isEmpty();
            m_currentTitle = usable ? std::optional<QString>(title.toString()) : std::nullopt;
            m_title->setText(OutsideText::oneLine(m_currentTitle.value_or(QString())));
            emit currentTitleChanged();
        });
    NotificationCenter::defaultCenter().observe(QStringLiteral("ModifiedFilesDidChange"), this,
                                                [this](const QVariant &, const QVariantMap &) {
                                                    if (m_host)
                                                        m_model->setModifiedFiles(m_host->modifiedFiles());
                                                });

    // With no host, none of these connections exist. treeItems then returns nothing, so the list
    // shows its empty page.
    if (FileListHost *d = m_host) {
        connect(d, &FileListHost::virtualFoldersChanged, this, [this]() {
            // m_treeChanged forces a full rebuild even when the top-level ids are unchanged, since
            // children or expansion may have changed.
            m_treeChanged = true;
            rebuild();
            selectCurrentFile();
        });
        connect(d, &FileListHost::currentFilePathChanged, this, [this]() { selectCurrentFile(); });
        // A tree without a single file takes the recent files as they come, so the list never
        // says it has none while the Open Recently menu lists some.
        connect(d, &FileListHost::recentFilesChanged, this, [this]() {
            FileListHost *host = m_host;
            // The tree is published only when the manager reports that it took the recent files.
            if (host && host->virtualFolderManager()->startFromRecentFiles(host->recentFiles()))
                host->publishVirtualFolders();
        });
        connect(d, &FileListHost::modifiedFilesChanged, this,
                [this]() { m_model->setModifiedFiles(m_host->modifiedFiles()); });
        m_model->setModifiedFiles(d->modifiedFiles());
        m_fileList = d->recentFiles();
    }
    // The first build runs with or without a host, so the stack always starts on the right page.
    rebuild();
}

FileListView::~FileListView() = default;

FileListHost *FileListView::host() const
{
    return m_host;
}

// True when focus is on this widget or on any widget inside it: the search field, the tree or the
// empty label.
bool FileListView::listHasFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void FileListView::setEmptyAreaDropHandler(std::function<bool(const QMimeData *)> handler)
{
    m_tree->setEmptyAreaDropHandler(std::move(handler));
}

QString FileListView::searchText() const
{
    return m_search->text();
}

void FileListView::setSearchText(const QString &text)
{
    m_search->setText(text);
}

void FileListView::setFileList(const QStringList &files)
{
    // An unchanged list does nothing. A changed one only reselects the current file; it does not
    // rebuild.
    if (files == m_fileList)
        return;
    m_fileList = files;
    selectCurrentFile();
}

void FileListView::setSelectedFilePath(const std::optional<QString> &path)
{
    // The same path still reshows the selection, because chooseRow may have picked another row of
    // the same file. That case only moves the highlight and emits nothing.
    if (path == m_selectedFilePath) {
        showSelectionInTree();
        return;
    }
    const std::optional<QString> old = m_selectedFilePath;
    // A pending keyboard start row belongs to the old selection, so it is dropped.
    m_keyboardRow.reset();
    m_selectedFilePath = path;
    showSelectionInTree();
    emit selectedFilePathChanged();
    consoleLog(QStringLiteral("📝 FILE_TRACKING: selectedFilePath changed from '") + orNil(old)
               + QStringLiteral("' to '") + orNil(path) + QLatin1Char('\''));
    // Runs last, after the signal and the log, with both the old and the new path.
    handleSelectionChange(old, path);
}

QList<FileTreeItem> FileListView::treeItems() const
{
    if (!m_host)
        return {};
    return FileListState::treeItems(m_host->virtualFolders(), m_host->virtualFolderManager()->rootFiles());
}

QList<FileTreeItem> FileListView::filteredItems() const
{
    return FileListState::filteredItems(treeItems(), searchText());
}

QStringList FileListView::visibleFilePaths() const
{
    return FileListState::visibleFilePaths(treeItems());
}

void FileListView::moveSelection(FileListState::Direction direction)
{
    // From the selected row, not from the first row of its file: a file listed twice has two
    // places in the list.
    std::optional<QString> from = m_selectedFilePath;
    std::optional<QUuid> folder;
    // The remembered row counts only while its path is still the selected path; otherwise it is
    // stale and only the path is used.
    if (m_selectedFilePath && m_selectedRow && m_selectedRow->first == *m_selectedFilePath)
        folder = m_selectedRow->second;
    // A pending keyboard row overrides the selection. std::exchange also clears it, so it is used
    // once.
    if (const auto row = std::exchange(m_keyboardRow, std::nullopt)) {
        from = row->first;
        folder = row->second;
    }
    // At either end of the list, or on an empty list, nothing is chosen and the selection stays.
    if (const auto next = FileListState::moveSelection(FileListState::visibleRows(treeItems()), from, folder, direction))
        chooseRow(next->path, next->folder);
}

void FileListView::chooseRow(const QString &path, const QUuid &folder)
{
    // The row chosen shows the selection, also where another row lists the same file.
    m_selectedRow = std::pair(path, folder);
    // m_userChoosing is set while setSelectedFilePath runs, so code reached from it can tell a
    // user's choice. The earlier value comes back afterwards, which keeps nested calls correct.
    const bool before = std::exchange(m_userChoosing, true);
    QPointer<FileListView> self(this);
    setSelectedFilePath(path);
    // Restored only while the view still exists; handlers run from setSelectedFilePath may have
    // deleted it.
    if (self)
        m_userChoosing = before;
}

bool FileListView::eventFilter(QObject *watched, QEvent *event)
{
    // Files and folders dragged onto the search field are no text to search for: the field
    // leaves them to the window, whose drop brings them into the list.
    if (watched == m_search && event->type() == QEvent::DragEnter
        && SidebarDrag::carriesLocalFiles(static_cast<QDropEvent *>(event)->mimeData())) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // While a folder name is being edited in the tree, the arrows go to the editor, not to
            // the selection.
            if (watched == m_tree && m_tree->isEditing())
                return false;
            moveSelection(key->key() == Qt::Key_Up ? FileListState::Direction::up : FileListState::Direction::down);
            // Consuming the key keeps the line edit and the tree's own key handling from also
            // acting on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system. Only a show made by the program schedules the
    // restore (300 ms) and the load report (600 ms).
    if (event->spontaneous())
        return;
    QTimer::singleShot(300, this, [this]() { restoreSelectionAndExpandFolders(); });
    QTimer::singleShot(600, this, [this]() { reportFileListLoaded(); });
}

void FileListView::rebuild()
{
    QList<FileTreeItem> items = treeItems();
    if (!searchText().isEmpty()) {
        const QString query = searchText().toLower();
        // Top-level items that do not match the lowercased query are dropped in place; a kept
        // folder keeps all its children.
        items.removeIf([&query](const FileTreeItem &item) { return !FileListState::matches(item, query); });
    }
    m_empty->setText(searchText().isEmpty() ? QStringLiteral("No recent files") : QStringLiteral("No matches found"));
    // The label text and the shown page are set before the early return below, so they follow
    // every keystroke.
    m_stack->setCurrentWidget(items.isEmpty() ? static_cast<QWidget *>(m_empty) : m_tree);
    // A kept folder shows its whole subtree, so the same top-level entries of the same tree
    // are the same rows: a keystroke that keeps them rebuilds nothing.
    QStringList shown;
    shown.reserve(items.size());
    for (const FileTreeItem &item : std::as_const(items))
        shown.append(item.id());
    // For example, typing "a" and then "ab" while both keep the same two folders gives the same
    // ids. The model is not reset, and expansion and scrolling stay.
    if (!m_treeChanged && shown == m_shownTopLevel)
        return;
    m_treeChanged = false;
    m_shownTopLevel = shown;
    m_syncingView = true;
    m_model->setItems(items);
    // An invalid index stands for the top level, so the walk covers the whole model.
    applyExpansion({});
    m_syncingView = false;
    showSelectionInTree();
}

// Visits every folder, collapsed ones too, so nested folders marked expanded are set open as well.
// This only expands; it never collapses.
void FileListView::applyExpansion(const QModelIndex &parent)
{
    const int rows = m_model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (!index.data(FileListModel::IsFolderRole).toBool())
            continue;
        if (index.data(FileListModel::ExpandedRole).toBool())
            m_tree->setExpanded(index, true);
        applyExpansion(index);
    }
}

void FileListView::showSelectionInTree()
{
    // The row clicked shows the selection, also where another row lists the same file; after a
    // rebuild the row in the same folder does.
    QItemSelectionModel *selection = m_tree->selectionModel();
    // The order of preference: the row in the remembered folder, then the tree's current index if
    // it is a file row with that path, then the first row listing the path.
    QModelIndex index;
    if (m_selectedFilePath) {
        const QModelIndex current = selection->currentIndex();
        if (m_selectedRow && m_selectedRow->first == *m_selectedFilePath)
            index = m_model->indexForPath(*m_selectedFilePath, m_selectedRow->second);
        if (!index.isValid() && current.isValid() && !current.data(FileListModel::IsFolderRole).toBool()
            && current.data(FileListModel::PathRole).toString() == *m_selectedFilePath)
            index = current;
        if (!index.isValid())
            index = m_model->indexForPath(*m_selectedFilePath);
    }
    // Remembers the row actually shown, so the next rebuild picks the same folder's row again.
    if (index.isValid())
        m_selectedRow = std::pair(*m_selectedFilePath, FileListModel::folderOf(index));
    // Nothing changes when the target is already current and selected, or when there is no target
    // and no current row. This avoids needless selection signals.
    if (index == selection->currentIndex() && (!index.isValid() || selection->isSelected(index)))
        return;
    m_syncingView = true;
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_tree->scrollTo(index);
    } else {
        // A path that is no longer listed, or no selected path at all, leaves no row selected.
        selection->clear();
    }
    m_syncingView = false;
}

void FileListView::publishTree()
{
    if (m_host)
        m_host->publishVirtualFolders();
}

// ---------------------------------------------------------------------------------------------
// Menus and dialogs

QMenu *FileListView::buildListMenu()
{
    // Each menu is built fresh for one popup and deleted when it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("New File"), this, [this]() { createNewFile(std::nullopt); });
    menu->addAction(QStringLiteral("New Folder"), this, [this]() { showNewFolderDialog(std::nullopt); });
    return menu;
}

QMenu *FileListView::buildFolderRowMenu(const QUuid &folderId)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("New File"), this, [this, folderId]() { createNewFile(folderId); });
    menu->addAction(QStringLiteral("New Folder"), this, [this, folderId]() { showNewFolderDialog(folderId); });
    return menu;
}

QMenu *FileListView::buildFileRowMenu(const QString &path, const std::optional<QUuid> &folder)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Save"), this, [this, path]() { saveRow(path); });
    menu->addAction(QStringLiteral("Save As...      "), this, [this, path]() { saveRowAs(path); });
    menu->addSeparator();
    QMenu *exportMenu = menu->addMenu(QStringLiteral("Export As"));
    for (const QString &format : {QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("pdf"),
                                  QStringLiteral("msd"), QStringLiteral("sequence")}) {
        // Each entry passes the format without its dot to the host.
        exportMenu->addAction(QLatin1Char('.') + format, this, [this, format]() {
            if (m_host)
                m_host->exportCurrentFile(format);
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Share…"), this, [this, path]() {
        // The last argument tells the share sheet whether the file has unsaved changes.
        ShareSheet::open(path, window(), nullptr, m_host && m_host->modifiedFiles().contains(path));
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, [this, path, folder]() { removeFile(path, folder); });
    return menu;
}

void FileListView::popupRowMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (index.data(FileListModel::IsFolderRole).toBool())
        buildFolderRowMenu(index.data(FileListModel::FolderIdRole).toUuid())->popup(globalPos);
    else
        buildFileRowMenu(index.data(FileListModel::PathRole).toString(), FileListModel::folderOf(index))->popup(globalPos);
}

void FileListView::onRowContextMenu(const QModelIndex &index, const QPoint &globalPos)
{
    if (index.data(FileListModel::IsFolderRole).toBool()) {
        popupRowMenu(index, globalPos);
        return;
    }
    const QString path = index.data(FileListModel::PathRole).toString();
    std::fprintf(stdout, "[File List Context Menu] - Right-click detected for: %s\n", logSafeText(path).toUtf8().constData());
    std::fflush(stdout);
    // A right click selects the row first (which opens it), then the menu opens.
    m_selectedRow = std::pair(path, FileListModel::folderOf(index));
    m_syncingView = true;
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_syncingView = false;
    setSelectedFilePath(path);
    buildFileRowMenu(path, FileListModel::folderOf(index))->popup(globalPos);
}

void FileListView::showNewFolderDialog(const std::optional<QUuid> &parentFolderId)
{
    if (m_newFolderDialog) {
        // A dialog still open from before goes without acting.
        m_newFolderDialog->disconnect(this);
        m_newFolderDialog->close();
    }
    m_newFolderName = QStringLiteral("New Folder");
    // None when the menu of the list's empty area asked for the dialog.
    m_folderToCreateIn = parentFolderId;
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("newFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("New Folder"));
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("<b>New Folder</b>"), dialog);
    auto *message = new QLabel(QStringLiteral("Enter a name for the new folder"), dialog);
    auto *field = new QLineEdit(m_newFolderName, dialog);
    field->setObjectName(QStringLiteral("newFolderName"));
    field->setPlaceholderText(QStringLiteral("Folder Name"));
    field->selectAll();
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *create = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    create->setObjectName(QStringLiteral("createButton"));
    create->setDefault(true);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(field);
    layout->addWidget(buttons);
    // m_newFolderName follows every edit, and createFolderFromDialog reads it once the dialog is
    // accepted.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_newFolderName = text; });
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this]() { createFolderFromDialog(); });
    // Cancelling restores the default name and forgets the parent folder.
    connect(dialog, &QDialog::rejected, this, [this]() {
        m_newFolderName = QStringLiteral("New Folder");
        m_folderToCreateIn.reset();
    });
    m_newFolderDialog = dialog;
    // open() shows the dialog window-modally without blocking, so this method returns at once.
    dialog->open();
    field->setFocus();
}

void FileListView::removeFolderConfirmed()
{
    // Does nothing when no removal is pending. Clearing the id afterwards makes a second
    // confirmation a no-op.
    if (!m_folderToDelete)
        return;
    if (m_host)
        m_host->removeVirtualFolder(*m_folderToDelete);
    m_folderToDelete.reset();
    refreshFileList();
}
