#include "webbridge/ZoomManager.h"

ZoomManager::ZoomManager(QObject *parent) : QObject(parent) {}
