#pragma once

#include <QWidget>

#include "settings/AppLayout.h"

class QButtonGroup;

// The Display tab: the main window's layout, chosen from drawn previews. A choice goes
// straight to the shared layout holder, which stores and announces it.
class DisplaySettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit DisplaySettingsView(QWidget *parent = nullptr);

    static QList<AppLayout> offeredLayouts();

private:
    void showSelected();
    QButtonGroup *m_group;
};
