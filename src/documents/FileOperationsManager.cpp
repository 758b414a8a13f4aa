#include "documents/FileOperationsManager.h"

FileOperationsManager::FileOperationsManager(QObject *parent) : QObject(parent) {}
