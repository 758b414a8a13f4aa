#pragma once

#include <QObject>
#include <QPointer>

#include "platform/WebView.h"



// Zoom of the diagram page.
class ZoomManager : public QObject
{
    Q_OBJECT
public:
    explicit ZoomManager(QObject *parent = nullptr);
    QPointer<WebView> indexWebView;
};
