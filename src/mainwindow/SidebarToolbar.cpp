/*
 * Builds the left column's mode switcher: a row of two toolbar buttons, each emitting modeChosen
 * with its mode when clicked. setActiveMode marks the chosen button and swaps its tooltip to
 * "Active". The bar paints a rounded background in the palette's Base colour, and
 * setShowFileListButton hides the file-list button.
 */
#include "mainwindow/SidebarToolbar.h"

#include "mainwindow/ToolbarButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

SidebarToolbar::SidebarToolbar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarToolbar"));
    // The fixed height of 28 and the 14-pixel corner radius in paintEvent give the bar fully round
    // ends.
    setFixedHeight(28);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_fileListButton = new ToolbarButton(QStringLiteral("folder"), this);
    m_fileListButton->setObjectName(QStringLiteral("fileListModeButton"));
    m_codeEditorButton = new ToolbarButton(QStringLiteral("document"), this);
    m_codeEditorButton->setObjectName(QStringLiteral("codeEditorModeButton"));
    // The tooltips name the modes; the buttons' own say "Active" while chosen, so the names
    // sit on the buttons' accessible names.
    m_fileListButton->setAccessibleName(QStringLiteral("File List"));
    m_codeEditorButton->setAccessibleName(QStringLiteral("Code Editor"));
    m_fileListButton->setStatusTip(QStringLiteral("File List"));
    m_codeEditorButton->setStatusTip(QStringLiteral("Code Editor"));
    row->addWidget(m_fileListButton);
    row->addWidget(m_codeEditorButton);
    // The stretch keeps the buttons at the left, and takes the file-list button's place when it is
    // hidden.
    row->addStretch(1);
    // A click does not mark the button itself; the owner must call setActiveMode for that.
    connect(m_fileListButton, &QAbstractButton::clicked, this, [this]() { emit modeChosen(LeftSidebarMode::fileList); });
    connect(m_codeEditorButton, &QAbstractButton::clicked, this,
            [this]() { emit modeChosen(LeftSidebarMode::codeEditor); });
}

void SidebarToolbar::setActiveMode(LeftSidebarMode mode)
{
    // A mode matching neither button, such as the split, leaves both unmarked.
    m_fileListButton->setActive(mode == LeftSidebarMode::fileList);
    m_codeEditorButton->setActive(mode == LeftSidebarMode::codeEditor);
    // Without "Active", the tooltip names the mode.
    m_fileListButton->setToolTip(mode == LeftSidebarMode::fileList ? QStringLiteral("Active") : QStringLiteral("File List"));
    m_codeEditorButton->setToolTip(mode == LeftSidebarMode::codeEditor ? QStringLiteral("Active")
                                                                         : QStringLiteral("Code Editor"));
}

void SidebarToolbar::setShowFileListButton(bool show)
{
    m_fileListButton->setVisible(show);
}

void SidebarToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    // Only the background is painted here; the buttons, as child widgets, draw themselves over it.
    painter.fillPath(shape, palette().color(QPalette::Base));
}
