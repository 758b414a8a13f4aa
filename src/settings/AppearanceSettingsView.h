#pragma once

#include "settings/SettingsRowsView.h"

// The Advanced tab's Appearance rows: opacity and colour of the timelines.
class AppearanceSettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    AppearanceSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent = nullptr);
};
