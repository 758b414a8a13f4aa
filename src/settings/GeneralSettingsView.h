#pragma once

#include "settings/SettingsRowsView.h"

// The General tab: the diagram page's background colour, the colour theme and the theme
// override switch. Making it also stores the start-up zoom and the override switch when they
// were never stored.
class GeneralSettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    static constexpr int labelWidth = 160;

    explicit GeneralSettingsView(QWidget *parent = nullptr);
};
