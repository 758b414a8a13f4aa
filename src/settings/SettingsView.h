#pragma once

#include <QWidget>

class QTabWidget;

enum class SettingsTab { general, display, accounts, advanced };

// The settings window with its General, Display, Accounts and Advanced tabs.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    SettingsView(SettingsTab selectedTab, int windowWidth, QWidget *parent = nullptr);

    SettingsTab selectedTab() const;
    void setSelectedTab(SettingsTab tab);

private:
    QTabWidget *m_tabs;
};
