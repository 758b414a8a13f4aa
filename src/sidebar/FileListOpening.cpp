// The road from the list's selection to the editor and the diagram, and the selection that
// follows the current file.

#include "sidebar/FileListView.h"
#include "platform/OutsideText.h"

#include "platform/ConsoleLog.h"
#include "sidebar/FileListHelpers.h"
#include "sidebar/FileListHost.h"
#include "sidebar/VirtualFolderManager.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {

QString orNil(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("nil"));
}

} // namespace

void FileListView::handleSelectionChange(const std::optional<QString> &oldValue,
                                         const std::optional<QString> &newValue)
{
    consoleLog(QStringLiteral("📝 FILE_TRACKING: handleSelectionChange called - oldValue: '") + orNil(oldValue)
               + QStringLiteral("', newValue: '") + orNil(newValue) + QStringLiteral("', isLoading: ")
               + (m_isLoading ? QStringLiteral("true") : QStringLiteral("false")));
    if (oldValue == newValue) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleSelectionChange skipping - oldValue == newValue"));
        return;
    }
    if (!newValue) {
        if (m_currentTitle) {
            m_currentTitle.reset();
            emit currentTitleChanged();
        }
        return;
    }
    if (m_isLoading || !m_host)
        return;
    const QString path = *newValue;
    if (m_host->currentFilePath() == path) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleSelectionChange skipping - file '") + path
                   + QStringLiteral("' is already current file"));
        return;
    }
    // A choice the user made on the list opens at once: input that comes after the click or
    // key (already waiting when the application is busy) is the chosen file's. Another waits
    // for the next turn; until then the selection shows it and nothing pulls it back to the
    // file still current.
    m_choice = Choice{path, m_host->currentFilePath()};
    QPointer<FileListView> self(this);
    const auto open = [self, path]() {
        if (!self || !self->takeChoice(path))
            return;
        consoleLog(QStringLiteral("📝 FILE_TRACKING: handleSelectionChange calling openFile for '") + path
                   + QLatin1Char('\''));
        self->openFile(path);
    };
    if (m_userChoosing)
        open();
    else
        QTimer::singleShot(0, this, open);
    if (!self)
        return;
    QTimer::singleShot(0, this, [self, path]() {
        if (!self || !self->m_host)
            return;
        FileListHost *d = self->m_host;
        // Only a file that did open is a recent file (the opening added it); it moves to the top.
        if (d->currentFilePath() != path)
            return;
        d->moveRecentFileToFront(path);
    });
}

bool FileListView::takeChoice(const QString &path)
{
    if (!m_choice || m_choice->path != path)
        return false; // a later choice took its place
    const bool overtaken = m_host && m_host->currentFilePath() != m_choice->currentThen;
    m_choice.reset();
    if (overtaken) {
        // Another road made a file current meanwhile (a file handed over by a second launch):
        // the newer one stays, and the selection shows it.
        selectCurrentFile();
        return false;
    }
    return true;
}

void FileListView::openFile(const QString &path)
{
    consoleLog(QStringLiteral("📝 FILE_TRACKING: openFile called for '") + path + QLatin1Char('\''));
    FileListHost *d = m_host;
    if (!d)
        return;
    QPointer<FileListView> self(this);
    if (d->currentFilePath() == path) {
        consoleLog(QStringLiteral("📝 FILE_TRACKING: openFile skipping - file '") + path
                   + QStringLiteral("' is already current file"));
        QTimer::singleShot(0, this, [self, path]() {
            if (self)
                self->finishOpening(path);
        });
        return;
    }
    if (!QFileInfo::exists(path) && d->isGoneWithUnsavedText(path)) {
        // Moved or deleted with unsaved edits: it opens with them, so they can be saved elsewhere.
        openFileDirectly(path);
        QTimer::singleShot(0, this, [self, path]() {
            if (self)
                self->finishOpening(path);
        });
        return;
    }
    if (!QFileInfo::exists(path)) {
        QTimer::singleShot(0, this, [self, path]() {
            if (self)
                self->missingFile(path);
        });
        return;
    }
    // A file that is there but cannot be read (a pipe, a device, no permission) takes the same
    // road: the reader refuses it and the window says what it is. No panel can grant access here.
    openFileDirectly(path);
    QTimer::singleShot(0, this, [self, path]() {
        if (self)
            self->finishOpening(path);
    });
}

void FileListView::finishOpening(const QString &path)
{
    m_isLoading = false;
    // A choice made since waits to open, and the selection shows it.
    if (m_choice)
        return;
    // The selection comes back to the current file when the file could not be opened.
    const std::optional<QString> current = m_host ? m_host->currentFilePath() : std::nullopt;
    if (current && current != path) {
        returnToShownFile(rowOf(path));
        return;
    }
    if (m_selectedFilePath != path) {
        m_isLoading = true; // the selection of a file already current opens nothing
        setSelectedFilePath(path);
        m_isLoading = false;
    }
}

std::optional<std::pair<QString, QUuid>> FileListView::rowOf(const QString &path) const
{
    if (m_selectedRow && m_selectedRow->first == path)
        return m_selectedRow;
    return std::nullopt;
}

void FileListView::returnToShownFile(const std::optional<std::pair<QString, QUuid>> &row)
{
    m_isLoading = true; // the selection of a file already current opens nothing
    setSelectedFilePath(m_host ? m_host->currentFilePath() : std::nullopt);
    m_isLoading = false;
    if (row && m_selectedFilePath != row->first)
        m_keyboardRow = row;
}

void FileListView::missingFile(const QString &path)
{
    const std::optional<std::pair<QString, QUuid>> row = rowOf(path);
    if (FileListHost *d = m_host) {
        // Said in the window, as everywhere a file that is gone is asked for; its row stays in
        // its folder, where the user may remove it.
        // The name as its row writes it: a line break in it never splits the notice.
        d->reportFailure(QStringLiteral("“") + OutsideText::name(QFileInfo(path).fileName())
                         + QStringLiteral("” cannot be opened: it is no longer on disk (it, or its folder, was moved "
                                          "or deleted)."));
        QStringList recent = d->recentFiles();
        recent.removeAll(path);
        d->setRecentFiles(recent);
        d->saveRecentFiles();
        setFileList(d->recentFiles());
    }
    // The file shown stays highlighted (none when nothing is shown); the arrow keys go on from
    // the row of the file that is gone.
    if (!m_choice)
        returnToShownFile(row);
    m_isLoading = false;
}

void FileListView::openFileDirectly(const QString &path)
{
    consoleLog(QStringLiteral("📝 FILE_TRACKING: openFileDirectly called for '") + path + QLatin1Char('\''));
    FileListHelpers::openFromSidebar(m_host, path);
}

void FileListView::restoreSelectionAndExpandFolders()
{
    FileListHost *d = m_host;
    if (!d)
        return;
    const std::optional<QString> current = d->currentFilePath();
    if (!current)
        return;
    if (!std::exchange(m_openedFoldersOfCurrentFile, true)) {
        d->virtualFolderManager()->expandParentFolders(*current);
        d->publishVirtualFolders();
    }
    QPointer<FileListView> self(this);
    QTimer::singleShot(300, this, [self]() {
        // The file current by then: another may have been opened meanwhile, and selecting the
        // one current before would open it again.
        if (!self || !self->m_host || !self->m_host->currentFilePath() || self->m_choice)
            return;
        const QString path = *self->m_host->currentFilePath();
        self->setSelectedFilePath(path);
        consoleLog(QStringLiteral("📝 FILE_TRACKING: restoreSelectionAndExpandFolders - restored selection to '") + path
                   + QStringLiteral("' (sidebar will request file content)"));
    });
}

void FileListView::selectCurrentFile()
{
    // A choice waiting to open is newer than the file still current.
    if (!m_host || m_choice)
        return;
    // No file current (its folder was removed): no row stays selected, so a click on any row
    // opens it.
    setSelectedFilePath(m_host->currentFilePath());
}
