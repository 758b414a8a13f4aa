#pragma once

#include "settings/SettingsRowsView.h"

// The Advanced tab's Typography rows: size, family and style of description text.
class TypographySettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    TypographySettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent = nullptr);
};
