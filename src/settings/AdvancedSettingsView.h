#pragma once

#include <QPointer>
#include <QWidget>

#include "settings/AdvancedSettingsTab.h"

class AdvancedSettingsValues;
class QButtonGroup;
#include <QMessageBox>
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class SettingsRowsView;

// The Advanced tab: every diagram style value, read when the tab is made, edited in six
// sub-tabs; "Reset Default" puts them all back after a confirmation.
class AdvancedSettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int labelWidth = 160;

    explicit AdvancedSettingsView(QWidget *parent = nullptr);

    AdvancedSettingsTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(AdvancedSettingsTab tab);
    AdvancedSettingsValues *values() const { return m_values; }
    // The shown sub-tab's rows.
    SettingsRowsView *subTabView() const { return m_subTabView; }
    // The reset confirmation while it is shown.
    QMessageBox *resetConfirmation() const { return m_resetConfirmation; }

    // Sets every advanced value to its default, stores and applies them; the shown sub-tab then
    // stores and applies each value that changed.
    void resetAdvancedSettingsToDefaults();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showResetConfirmation();
    void buildSubTab();
    // Narrows the gaps of the sub-tab bar so that its buttons fit `width` side by side.
    void fitTabBar(int width);

    AdvancedSettingsTab m_selectedTab = AdvancedSettingsTab::appearance;
    AdvancedSettingsValues *m_values;
    QButtonGroup *m_tabButtons;
    QHBoxLayout *m_tabBarLayout;
    QScrollArea *m_tabBarScroll;
    QVBoxLayout *m_content;
    SettingsRowsView *m_subTabView = nullptr;
    QPointer<QMessageBox> m_resetConfirmation;
};
