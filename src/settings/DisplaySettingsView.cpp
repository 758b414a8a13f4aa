/*
 * Builds the Display tab: one radio button per offered layout, each beside a clickable preview
 * row, kept in step with the shared layout holder. A click sets the holder's layout, and the
 * buttons are then set from the holder, both after the click and whenever the holder announces a
 * change.
 */
#include "settings/DisplaySettingsView.h"

#include "settings/AppLayoutManager.h"
#include "settings/LayoutPickerRow.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

DisplaySettingsView::DisplaySettingsView(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(false); // so that no button is on while the layout is not offered here
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    auto *title = new QLabel(QStringLiteral("App Layout"), this);
    grid->addWidget(title, 0, 0, Qt::AlignTop | Qt::AlignRight);
    // Grid row of the next layout; the title shares row 0 with the first one, in column 0.
    int line = 0;
    for (AppLayout layout : offeredLayouts()) {
        auto *radio = new QRadioButton(this);
        // A button's object name is the layout's raw value, and its group id is the layout's int.
        radio->setObjectName(AppLayouts::rawValue(layout));
        radio->setAccessibleName(LayoutPickerRow::displayName(layout));
        auto *row = new LayoutPickerRow(layout, 60, 40, this);
        m_group->addButton(radio, int(layout));
        grid->addWidget(radio, line, 1, Qt::AlignVCenter);
        grid->addWidget(row, line, 2);
        // Clicking the preview clicks the radio, which reaches the group's idClicked just as a
        // direct click does.
        connect(row, &LayoutPickerRow::clicked, radio, &QRadioButton::click);
        ++line;
    }
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    column->addStretch(1);

    // showSelected runs right after the holder is set, so the buttons match the holder even if it
    // sends no change signal.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        AppLayoutManager::shared().setSelectedLayout(AppLayout(id));
        showSelected();
    });
    connect(&AppLayoutManager::shared(), &AppLayoutManager::selectedLayoutChanged, this,
            &DisplaySettingsView::showSelected);
    showSelected();
}

QList<AppLayout> DisplaySettingsView::offeredLayouts()
{
    return {AppLayout::mainOnly, AppLayout::leftAndMain, AppLayout::leftSplitVertical,
            AppLayout::codeEditorLeftMainAndFileListRight};
}

void DisplaySettingsView::showSelected()
{
    const int selected = int(AppLayoutManager::shared().selectedLayout());
    for (QAbstractButton *button : m_group->buttons()) {
        // Blocked so that setting the check state emits nothing; with the group non-exclusive, a
        // layout not offered here leaves every button off.
        const QSignalBlocker blocker(button);
        button->setChecked(m_group->id(button) == selected);
    }
}
