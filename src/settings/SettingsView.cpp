#include "settings/SettingsView.h"

#include "settings/AdvancedSettingsView.h"
#include "settings/DisplaySettingsView.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsTabButton.h"
#include "platform/ScreenFit.h"
#include "platform/ScrollBarLook.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

SettingsView::AccountsViewFactory &accountsViewFactory()
{
    static SettingsView::AccountsViewFactory factory;
    return factory;
}

QWidget *accountsPlaceholder()
{
    auto *label = new QLabel(QStringLiteral("Account settings are not available."));
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setMinimumHeight(300);
    return label;
}

} // namespace

SettingsView::SettingsView(SettingsTab selectedTab, int windowWidth, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_selectedTab(selectedTab), m_windowWidth(windowWidth), m_tabButtons(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsTabBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 10, 8, 10);
    barLayout->setSpacing(8);
    barLayout->addStretch(1);
    for (SettingsTab tab : SettingsTabs::allCases()) {
        auto *button = new SettingsTabButton(SettingsTabs::rawValue(tab), SettingsTabs::iconName(tab),
                                             SettingsTabButton::Arrangement::stacked, bar);
        button->setObjectName(SettingsTabs::rawValue(tab));
        button->setChecked(tab == selectedTab);
        m_tabButtons->addButton(button, int(tab));
        barLayout->addWidget(button);
    }
    barLayout->addStretch(1);
    column->addWidget(bar);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    column->addWidget(line);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    ScrollBarLook::apply(m_scroll);
    column->addWidget(m_scroll, 1);

    auto *closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);

    connect(m_tabButtons, &QButtonGroup::idClicked, this, [this](int id) { setSelectedTab(SettingsTab(id)); });
    showTab();
}

void SettingsView::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QWidget::closeEvent(event);
}

void SettingsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::showEvent(QShowEvent *event)
{
    // Opened again: like a new window, it starts at General with the stored values.
    if (m_closed) {
        m_closed = false;
        m_selectedTab = SettingsTab::general;
        m_tabButtons->button(int(SettingsTab::general))->setChecked(true);
        showTab();
    }
    QWidget::showEvent(event);
}

void SettingsView::setAccountsViewFactory(AccountsViewFactory factory)
{
    accountsViewFactory() = std::move(factory);
}

int SettingsView::heightForTab(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return 450;
    case SettingsTab::display: return 390;
    case SettingsTab::accounts: return 440;
    case SettingsTab::advanced: return 490;
    }
    return 450;
}

void SettingsView::setSelectedTab(SettingsTab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    if (QAbstractButton *button = m_tabButtons->button(int(tab)))
        button->setChecked(true);
    showTab();
}

void SettingsView::showTab()
{
    QWidget *view = nullptr;
    switch (m_selectedTab) {
    case SettingsTab::general: view = new GeneralSettingsView; break;
    case SettingsTab::display: view = new DisplaySettingsView; break;
    case SettingsTab::accounts:
        view = accountsViewFactory() ? accountsViewFactory()() : nullptr;
        if (!view)
            view = accountsPlaceholder();
        break;
    case SettingsTab::advanced: view = new AdvancedSettingsView; break;
    }
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    if (m_selectedTab == SettingsTab::advanced)
        layout->setContentsMargins(10, 8, 10, 8);
    else
        layout->setContentsMargins(40, 20, 40, 20);
    layout->setSpacing(16);
    layout->addWidget(view, 1);
    page->setAutoFillBackground(false);
    // The Advanced tab scrolls its own content below its sub-tab bar; the window scrolls it only
    // when it is shorter than even that needs (a small screen).
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    delete m_scroll->takeWidget();
    m_scroll->setWidget(page);
    m_tabView = view;
    // On a small screen the window takes what the screen has and its content scrolls.
    setFixedSize(ScreenFit::fitted(this, QSize(m_windowWidth, heightForTab(m_selectedTab))));
}
