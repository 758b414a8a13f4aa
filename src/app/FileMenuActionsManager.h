#pragma once

#include <QObject>
#include <QPointer>

class AppDelegate;

// The File menu's actions (new documents into folders, folder import, save completions).
class FileMenuActionsManager : public QObject
{
    Q_OBJECT
public:
    explicit FileMenuActionsManager(QObject *parent = nullptr);
    QPointer<AppDelegate> appDelegate;
};
