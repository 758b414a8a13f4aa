#pragma once

#include <QList>
#include <QString>
#include <optional>

// The settings window's tabs, in the order of its bar.
enum class SettingsTab { general, display, accounts, advanced };

namespace SettingsTabs {

QList<SettingsTab> allCases();
// The tab's title.
QString rawValue(SettingsTab tab);
std::optional<SettingsTab> fromRawValue(const QString &title);
// The desktop icon theme's symbol for the tab.
QString iconName(SettingsTab tab);

} // namespace SettingsTabs
