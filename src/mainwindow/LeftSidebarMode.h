#pragma once

// What the main window's left column shows.
enum class LeftSidebarMode {
    fileList,
    codeEditor,
    splitVertical, // file list above the editor, only in the split layout
};
