#pragma once

#include <QObject>

#include "settings/AppLayout.h"

// The one holder of the main window's chosen layout. It starts from the stored title (the
// default arrangement when none or an unknown one is stored); every change is stored and
// announced with "AppLayoutDidChange", whose object is the new title.
class AppLayoutManager : public QObject
{
    Q_OBJECT
public:
    static inline const QString layoutKey = QStringLiteral("appLayout");
    static inline const QString didChangeNotification = QStringLiteral("AppLayoutDidChange");

    // Created on first use.
    static AppLayoutManager &shared();

    AppLayout selectedLayout() const { return m_selectedLayout; }
    void setSelectedLayout(AppLayout layout);

signals:
    void selectedLayoutChanged(AppLayout layout);

private:
    AppLayoutManager();
    AppLayout m_selectedLayout;
};
