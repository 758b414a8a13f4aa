#pragma once

class FileListHost;
class MainWindowHost;
class NoticeSource;
class PageBridgeHost;

// What the main window is handed at construction: the interfaces its parts need, each declared
// in the folder of the part that uses it and implemented by the application layer (src/app).
// The window keeps the pointers; their owner outlives it. A null entry leaves its part inert.
struct MainWindowServices
{
    // The window itself: title, drops, failures, menus.
    MainWindowHost *window = nullptr;
    // The notice box.
    NoticeSource *notices = nullptr;
    // The sidebar file list, and the folders a drop imports.
    FileListHost *fileList = nullptr;
    // The page views.
    PageBridgeHost *pages = nullptr;
};
