#include "app/MenuManager.h"

MenuManager::MenuManager(QObject *parent) : QObject(parent) {}

void MenuManager::refreshOpenRecentMenu() {}
