/*
 * One process-wide instance re-emits each post as its posted signal.
 */
#include "platform/NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    // It is never deleted, so it outlives every observer.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString &name, const QVariant &object,
                              const QVariantMap &userInfo)
{
    emit posted(name, object, userInfo);
}
