/*
 * Keeps the chosen main-window layout in a single instance made on first use, starting from the
 * stored title or leftMainRight. A change updates the field, emits the signal, stores the title
 * and posts the notification, in that order.
 */
#include "settings/AppLayoutManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

AppLayoutManager &AppLayoutManager::shared()
{
    // The instance is allocated once and never deleted, so the returned reference stays valid
    // until exit.
    static AppLayoutManager *manager = new AppLayoutManager;
    return *manager;
}

AppLayoutManager::AppLayoutManager()
    : m_selectedLayout(AppLayouts::fromRawValue(Preferences::standard().stringValue(layoutKey))
                           .value_or(AppLayout::leftMainRight))
{
}

void AppLayoutManager::setSelectedLayout(AppLayout layout)
{
    // Choosing the current layout stores and announces nothing.
    if (layout == m_selectedLayout)
        return;
    m_selectedLayout = layout;
    emit selectedLayoutChanged(layout);
    const QString title = AppLayouts::rawValue(layout);
    Preferences::standard().setValue(layoutKey, title);
    NotificationCenter::defaultCenter().post(didChangeNotification, title);
}
