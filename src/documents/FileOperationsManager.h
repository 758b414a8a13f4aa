#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "platform/WebView.h"
#include <functional>
#include <optional>


class VirtualFolderManager;
class RecentFilesManager;
class FileModificationTracker;

// New, open, save, save as and export of documents.
class FileOperationsManager : public QObject
{
    Q_OBJECT
public:
    explicit FileOperationsManager(QObject *parent = nullptr);

    QPointer<WebView> sidebarWebView;
    QPointer<WebView> indexWebView;
    VirtualFolderManager *virtualFolderManager = nullptr;
    RecentFilesManager *recentFilesManager = nullptr;
    FileModificationTracker *fileModificationTracker = nullptr;

    std::function<void(const std::optional<QString> &)> onCurrentFilePathChanged;
    std::function<void(const QString &)> onFileModified;
    std::function<void(const QString &)> onFileUnmodified;
    std::function<void(bool)> onShowExportLoadingToast;
    std::function<void(bool)> onShowExportSuccessToast;
    std::function<void(bool, const std::optional<QString> &)> onShowExportErrorToast;
    std::function<void()> onShowSaveSuccessToast;
    std::function<void(const QString &)> onSelectFile;
    std::function<void(const QString &, const std::optional<QUrl> &)> onAddToRecentFiles;
    std::function<void(const QString &)> onFileIndexed;
};
