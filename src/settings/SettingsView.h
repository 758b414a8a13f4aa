#pragma once

#include <QWidget>
#include <functional>

#include "settings/SettingsTab.h"

class QButtonGroup;
class QScrollArea;

// The settings window: a bar of four tabs over the chosen tab's content. The window is 600
// wide and takes a fixed height per tab; it cannot be minimised or resized by dragging. A
// tab's content is made afresh each time the tab is shown, so it reads the preferences then.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    // Makes the Accounts tab's content; the window owns what it returns.
    using AccountsViewFactory = std::function<QWidget *()>;

    SettingsView(SettingsTab selectedTab = SettingsTab::general, int windowWidth = 600, QWidget *parent = nullptr);

    // The maker of the Accounts tab's content, for every settings window; without one the tab
    // shows a placeholder.
    static void setAccountsViewFactory(AccountsViewFactory factory);

    static int heightForTab(SettingsTab tab);

    SettingsTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(SettingsTab tab);
    int windowWidth() const { return m_windowWidth; }
    // The shown tab's content.
    QWidget *tabView() const { return m_tabView; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Escape that no control inside took (an open list, a field's own use) closes the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showTab();

    SettingsTab m_selectedTab;
    int m_windowWidth;
    QButtonGroup *m_tabButtons;
    QScrollArea *m_scroll;
    QWidget *m_tabView = nullptr;
    bool m_closed = false;
};
