#pragma once

#include <QObject>
#include <QPointer>

class AppDelegate;

// Builds and refills the Open Recently submenu.
class MenuManager : public QObject
{
    Q_OBJECT
public:
    explicit MenuManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;

    void refreshOpenRecentMenu();
};
