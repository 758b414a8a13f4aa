#pragma once

#include <QList>
#include <QString>
#include <optional>

// The Advanced tab's sub-tabs, in the order of its bar.
enum class AdvancedSettingsTab { appearance, typography, signals_, participants, notes, activate };

namespace AdvancedSettingsTabs {

QList<AdvancedSettingsTab> allCases();
// The title shown on the sub-tab's button.
QString rawValue(AdvancedSettingsTab tab);
std::optional<AdvancedSettingsTab> fromRawValue(const QString &title);
// The desktop icon theme's symbol for the sub-tab.
QString iconName(AdvancedSettingsTab tab);

} // namespace AdvancedSettingsTabs
