#pragma once

#include "app/AppDelegate.h"
#include "mainwindow/MainWindowServices.h"

#include <QObject>
#include <QPointer>

class FileListServices;
class NoticeServices;
class WindowServices;

// The application's side of the main window: one adapter per interface the window's parts
// declare (WindowServices, NoticeServices, FileListServices), all over the same delegate, and
// the MainWindowServices that hands them to the window. It must outlive the window it serves.
class MainWindowAdapters : public QObject
{
    Q_OBJECT
public:
    explicit MainWindowAdapters(AppDelegate *delegate, QObject *parent = nullptr);
    ~MainWindowAdapters() override;

    MainWindowServices services() const;

private:
    WindowServices *m_window;
    NoticeServices *m_notices;
    FileListServices *m_fileList;
    QPointer<AppDelegate> m_delegate;
};
