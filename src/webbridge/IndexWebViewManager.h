#pragma once

#include <QObject>
#include <QPointer>

#include "platform/WebView.h"



// Pushes the diagram style settings into the diagram page.
class IndexWebViewManager : public QObject
{
    Q_OBJECT
public:
    explicit IndexWebViewManager(QObject *parent = nullptr);
    QPointer<WebView> indexWebView;

    // Every style setting, in the order the page expects them after a load.
    void applyAll(WebView *view);
    // The subset pushed again before each text is drawn.
    void applyPreRender(WebView *view);
};
