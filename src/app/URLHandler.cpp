#include "app/URLHandler.h"

URLHandler::URLHandler(QObject *parent) : QObject(parent) {}
