#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Named notifications (name, object, user info) on one process-wide centre. Observers connect
// to `posted` and filter by name, or use `observe` for one name.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &defaultCenter();

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

    // Calls `handler` for every notification of that name while `context` lives.
    template <typename Handler>
    QMetaObject::Connection observe(const QString &name, const QObject *context, Handler handler)
    {
        return connect(this, &NotificationCenter::posted, context,
                       [name, handler](const QString &n, const QVariant &object,
                                       const QVariantMap &userInfo) {
                           if (n == name)
                               handler(object, userInfo);
                       });
    }

signals:
    void posted(const QString &name, const QVariant &object, const QVariantMap &userInfo);
};
