#pragma once

#include "settings/SettingsRowsView.h"

// The Advanced tab's Activate rows: colours and border of activation boxes.
class ActivateSettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    ActivateSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent = nullptr);
};
