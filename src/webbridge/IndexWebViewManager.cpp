#include "webbridge/IndexWebViewManager.h"

#include "platform/WebView.h"

IndexWebViewManager::IndexWebViewManager(QObject *parent) : QObject(parent) {}

void IndexWebViewManager::applyAll(WebView *view)
{
    Q_UNUSED(view);
}

void IndexWebViewManager::applyPreRender(WebView *view)
{
    Q_UNUSED(view);
}
