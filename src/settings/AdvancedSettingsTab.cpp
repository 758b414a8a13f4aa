/*
 * Maps each Advanced sub-tab to its button title and icon theme name, and maps a title back to its
 * sub-tab. fromRawValue searches allCases, so a case left out of that list could never be parsed
 * back.
 */
#include "settings/AdvancedSettingsTab.h"

namespace AdvancedSettingsTabs {

QList<AdvancedSettingsTab> allCases()
{
    using T = AdvancedSettingsTab;
    // The view adds one bar button per case in this sequence, so this order is the bar's order.
    // The underscore in signals_ avoids Qt's signals keyword macro.
    return {T::appearance, T::typography, T::signals_, T::participants, T::notes, T::activate};
}

QString rawValue(AdvancedSettingsTab tab)
{
    switch (tab) {
    case AdvancedSettingsTab::appearance: return QStringLiteral("Appearance");
    case AdvancedSettingsTab::typography: return QStringLiteral("Typography");
    case AdvancedSettingsTab::signals_: return QStringLiteral("Signals");
    case AdvancedSettingsTab::participants: return QStringLiteral("Participants");
    case AdvancedSettingsTab::notes: return QStringLiteral("Notes");
    case AdvancedSettingsTab::activate: return QStringLiteral("Activate");
    }
    // Reached only for a value outside the enum, such as one cast from an unknown int; it gives an
    // empty title.
    return {};
}

std::optional<AdvancedSettingsTab> fromRawValue(const QString &title)
{
    // The comparison is exact and case-sensitive: "Appearance" gives appearance, while
    // "appearance" gives none.
    for (AdvancedSettingsTab tab : allCases())
        if (rawValue(tab) == title)
            return tab;
    return std::nullopt;
}

QString iconName(AdvancedSettingsTab tab)
{
    switch (tab) {
    case AdvancedSettingsTab::appearance: return QStringLiteral("applications-graphics-symbolic");
    case AdvancedSettingsTab::typography: return QStringLiteral("preferences-desktop-font-symbolic");
    case AdvancedSettingsTab::signals_: return QStringLiteral("view-list-ordered-symbolic");
    case AdvancedSettingsTab::participants: return QStringLiteral("system-users-symbolic");
    case AdvancedSettingsTab::notes: return QStringLiteral("accessories-text-editor-symbolic");
    case AdvancedSettingsTab::activate: return QStringLiteral("view-paged-symbolic");
    }
    return {};
}

} // namespace AdvancedSettingsTabs
