#pragma once

#include "settings/SettingsRowsView.h"

// The Advanced tab's Signals rows: numbering, line and arrowheads of messages.
class SignalsSettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    SignalsSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent = nullptr);
};
