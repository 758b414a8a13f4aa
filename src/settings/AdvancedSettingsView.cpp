/*
 * Builds the Advanced tab from three parts: a sideways-scrolling bar of sub-tab buttons, a
 * divider, and a scroll area whose column holds the current sub-tab's rows above a Reset Default
 * button. One values object, created with the view, is handed to every sub-tab. Switching sub-tabs
 * deletes the shown rows view and inserts a new one at the top of the column. Each resize refits
 * the bar's gaps. A reset runs only after a window-modal confirmation; it sets the values
 * silently, resets the stored defaults, and only then announces each change.
 */
#include "settings/AdvancedSettingsView.h"

#include "settings/ActivateSettingsView.h"
#include "settings/AdvancedSettingsValues.h"
#include "settings/AppearanceSettingsView.h"
#include "settings/NotesSettingsView.h"
#include "settings/ParticipantsSettingsView.h"
#include "settings/SettingsTabButton.h"
#include "settings/SignalsSettingsView.h"
#include "settings/TypographySettingsView.h"
#include "platform/ScrollBarLook.h"

#include <QButtonGroup>
#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The sub-tab bar's gaps between buttons and at its ends, and how far they may narrow when the
// window's fonts make the buttons wider than the window was laid out for.
constexpr int barGap = 10;
constexpr int barMargin = 10;
constexpr int narrowestGap = 3;
// The bar's height without a scroll bar; fitTabBar adds the scroll bar's height when the buttons
// cannot fit.
constexpr int tabBarHeight = 48;

} // namespace

AdvancedSettingsView::AdvancedSettingsView(QWidget *parent)
    : QWidget(parent), m_values(new AdvancedSettingsValues(DiagramStyleSettings::advancedSettings(), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The sub-tab bar scrolls sideways, without a scroll bar, when the window is too narrow.
    auto *barScroll = m_tabBarScroll = new QScrollArea(this);
    barScroll->setFrameShape(QFrame::NoFrame);
    // Both scroll bars start hidden; fitTabBar turns the horizontal one on only when even the
    // narrowest gaps do not fit.
    barScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    barScroll->setFixedHeight(tabBarHeight);
    // The bar widget stretches to the viewport, so the trailing stretch packs the buttons to the
    // left when there is room.
    barScroll->setWidgetResizable(true);
    barScroll->viewport()->setAutoFillBackground(false);
    ScrollBarLook::apply(barScroll);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("advancedTabBar"));
    auto *barLayout = m_tabBarLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(barMargin, 4, barMargin, 4);
    barLayout->setSpacing(barGap);
    auto *group = m_tabButtons = new QButtonGroup(this);
    for (AdvancedSettingsTab tab : AdvancedSettingsTabs::allCases()) {
        auto *button = new SettingsTabButton(AdvancedSettingsTabs::rawValue(tab), AdvancedSettingsTabs::iconName(tab),
                                             SettingsTabButton::Arrangement::inLine, bar);
        // Only the initial tab's button starts checked. The group is exclusive by default, so
        // checking another button later unchecks this one.
        button->setChecked(tab == m_selectedTab);
        // The enum value serves as the button id, so the id from idClicked casts straight back to
        // a tab in the connection below.
        group->addButton(button, int(tab));
        barLayout->addWidget(button);
    }
    barLayout->addStretch(1);
    barScroll->setWidget(bar);
    column->addWidget(barScroll);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setSelectedTab(AdvancedSettingsTab(id)); });

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    ScrollBarLook::apply(scroll);
    auto *content = new QWidget;
    // The column keeps the sub-tab view at index 0 (inserted by buildSubTab), then the reset row,
    // then a trailing stretch.
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(40, 20, 40, 20);
    m_content->setSpacing(16);
    auto *resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 16, 0, 0);
    resetRow->addStretch(1);
    auto *reset = new QPushButton(QStringLiteral("Reset Default"), content);
    reset->setObjectName(QStringLiteral("resetDefault"));
    resetRow->addWidget(reset);
    m_content->addLayout(resetRow);
    m_content->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    connect(reset, &QPushButton::clicked, this, &AdvancedSettingsView::showResetConfirmation);

    // Called only after the reset row and the stretch exist, so insertWidget(0, …) places the rows
    // above both.
    buildSubTab();
}

void AdvancedSettingsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Fits the bar to the whole view's width, which the bar's scroll area spans.
    fitTabBar(width());
}

void AdvancedSettingsView::fitTabBar(int width)
{
    int buttons = 0;
    const QList<QAbstractButton *> all = m_tabButtons->buttons();
    for (const QAbstractButton *button : all)
        buttons += button->sizeHint().width();
    const int gaps = int(all.size()) - 1;
    // Example: six buttons totalling 500 in a width of 540 leave free = 40 for five gaps. Since
    // 5·10 + 2·10 = 100 is more than 40, gap becomes max(3, (40 − 20) / 5) = 4. Then 5·4 + 20 = 40
    // fits, so the margins stay 10.
    const int free = width - buttons;
    // The gaps between buttons narrow first, then those at the ends; when even the narrowest do
    // not fit, the bar scrolls sideways.
    int gap = barGap;
    int margin = barMargin;
    if (free < gaps * gap + 2 * margin)
        gap = std::max(narrowestGap, (free - 2 * margin) / std::max(1, gaps));
    if (free < gaps * gap + 2 * margin)
        margin = std::max(narrowestGap, (free - gaps * gap) / 2);
    // Too narrow even then: the bar shows its scroll bar, so every sub-tab can be reached.
    const bool scrolls = free < gaps * narrowestGap + 2 * narrowestGap;
    m_tabBarScroll->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The added height keeps the buttons fully visible above the scroll bar.
    m_tabBarScroll->setFixedHeight(tabBarHeight + (scrolls ? m_tabBarScroll->horizontalScrollBar()->sizeHint().height() : 0));
    m_tabBarLayout->setSpacing(gap);
    // Only the side margins change; the top and bottom margins stay as set in the constructor.
    const QMargins old = m_tabBarLayout->contentsMargins();
    m_tabBarLayout->setContentsMargins(margin, old.top(), margin, old.bottom());
}

void AdvancedSettingsView::setSelectedTab(AdvancedSettingsTab tab)
{
    // Choosing the shown tab again does nothing, so its rows are not rebuilt.
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    // Checks the button when the tab is chosen from code rather than by a click.
    if (QAbstractButton *button = m_tabButtons->button(int(tab)))
        button->setChecked(true);
    buildSubTab();
}

void AdvancedSettingsView::buildSubTab()
{
    // Deleting a null pointer does nothing, so the constructor's first call is fine. Deleting the
    // old rows view also takes it out of the column.
    delete m_subTabView;
    AdvancedSettingsValues *values = m_values;
    // persist captures the values object rather than this view. Each call stores one setting,
    // reading it through a lookup over the shown values.
    auto persist = [values](StyleSetting setting) { DiagramStyleSettings::persist(setting, values->lookup()); };
    switch (m_selectedTab) {
    case AdvancedSettingsTab::appearance: m_subTabView = new AppearanceSettingsView(values, persist, labelWidth); break;
    case AdvancedSettingsTab::typography: m_subTabView = new TypographySettingsView(values, persist, labelWidth); break;
    case AdvancedSettingsTab::signals_: m_subTabView = new SignalsSettingsView(values, persist, labelWidth); break;
    case AdvancedSettingsTab::participants:
        m_subTabView = new ParticipantsSettingsView(values, persist, labelWidth);
        break;
    case AdvancedSettingsTab::notes: m_subTabView = new NotesSettingsView(values, persist, labelWidth); break;
    case AdvancedSettingsTab::activate: m_subTabView = new ActivateSettingsView(values, persist, labelWidth); break;
    }
    // The object name is the tab's title, for example "Signals".
    m_subTabView->setObjectName(AdvancedSettingsTabs::rawValue(m_selectedTab));
    m_content->insertWidget(0, m_subTabView);
}

void AdvancedSettingsView::showResetConfirmation()
{
    // Only one confirmation at a time. The QPointer clears when the box deletes itself on close,
    // so a later click can open a new one.
    if (m_resetConfirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset to Default Values"),
                                QStringLiteral("This will reset all advanced settings to their default values. "
                                               "This action cannot be undone."),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *reset = box->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    // Cancel is both the default and the escape button, so Enter or Esc never resets by accident.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Only the Reset button starts the reset; Cancel just closes the box.
    connect(reset, &QPushButton::clicked, this, &AdvancedSettingsView::resetAdvancedSettingsToDefaults);
    m_resetConfirmation = box;
    // open() returns at once, and the window modality blocks only this window while the box is
    // shown.
    box->open();
}

void AdvancedSettingsView::resetAdvancedSettingsToDefaults()
{
    QList<StyleSetting> changed;
    // Values are set silently so that no row reacts while the stored defaults are reset. changed
    // collects only the settings whose held value differed from its default.
    for (const auto &[setting, value] : DiagramStyleSettings::resetValues())
        if (m_values->setValueSilently(setting, value))
            changed.append(setting);
    DiagramStyleSettings::resetAdvancedSettingsToDefaults();
    // The shown rows learn of each change last, and store and apply it again themselves.
    for (StyleSetting setting : changed)
        m_values->announce(setting);
}
