#include "app/FileMenuActionsManager.h"

FileMenuActionsManager::FileMenuActionsManager(QObject *parent) : QObject(parent) {}
