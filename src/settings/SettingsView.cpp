#include "settings/SettingsView.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsView::SettingsView(SettingsTab selectedTab, int windowWidth, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    for (const QString &title : {QStringLiteral("General"), QStringLiteral("Display"), QStringLiteral("Accounts"),
                                 QStringLiteral("Advanced")}) {
        auto *page = new QWidget(m_tabs);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addStretch();
        m_tabs->addTab(page, title);
    }
    layout->addWidget(m_tabs);
    setSelectedTab(selectedTab);
    resize(qMax(540, windowWidth), 370);
}

SettingsTab SettingsView::selectedTab() const
{
    return static_cast<SettingsTab>(m_tabs->currentIndex());
}

void SettingsView::setSelectedTab(SettingsTab tab)
{
    m_tabs->setCurrentIndex(static_cast<int>(tab));
}
