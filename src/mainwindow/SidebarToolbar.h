#pragma once

#include "mainwindow/LeftSidebarMode.h"

#include <QWidget>

class ToolbarButton;

// The bar at the top of the left sidebar that chooses what it shows: the file list or the code
// editor. It writes the window's mode through `modeChosen`; `setActiveMode` shows the current one.
class SidebarToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarToolbar(QWidget *parent = nullptr);

    void setActiveMode(LeftSidebarMode mode);
    void setShowFileListButton(bool show);
    ToolbarButton *fileListButton() const { return m_fileListButton; }
    ToolbarButton *codeEditorButton() const { return m_codeEditorButton; }

signals:
    void modeChosen(LeftSidebarMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToolbarButton *m_fileListButton;
    ToolbarButton *m_codeEditorButton;
};
