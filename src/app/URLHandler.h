#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

// Receives URLs opened from outside: files and links of the application's scheme.
class URLHandler : public QObject
{
    Q_OBJECT
public:
    explicit URLHandler(QObject *parent = nullptr);

    std::function<void(const QUrl &)> onFileURL;
    std::function<void()> onActivateApp;
    std::function<void()> onCloseExtraWindows;
};
