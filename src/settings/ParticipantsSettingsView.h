#pragma once

#include "settings/SettingsRowsView.h"

// The Advanced tab's Participants rows: padding, colours and border of participant boxes.
class ParticipantsSettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    ParticipantsSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent = nullptr);
};
