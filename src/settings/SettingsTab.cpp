#include "settings/SettingsTab.h"

namespace SettingsTabs {

QList<SettingsTab> allCases()
{
    return {SettingsTab::general, SettingsTab::display, SettingsTab::accounts, SettingsTab::advanced};
}

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::display: return QStringLiteral("Display");
    case SettingsTab::accounts: return QStringLiteral("Accounts");
    case SettingsTab::advanced: return QStringLiteral("Advanced");
    }
    return {};
}

std::optional<SettingsTab> fromRawValue(const QString &title)
{
    for (SettingsTab tab : allCases())
        if (rawValue(tab) == title)
            return tab;
    return std::nullopt;
}

QString iconName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return QStringLiteral("preferences-system-symbolic");
    case SettingsTab::display: return QStringLiteral("video-display-symbolic");
    case SettingsTab::accounts: return QStringLiteral("avatar-default-symbolic");
    case SettingsTab::advanced: return QStringLiteral("applications-system-symbolic");
    }
    return {};
}

} // namespace SettingsTabs
