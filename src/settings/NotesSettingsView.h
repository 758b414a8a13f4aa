#pragma once

#include "settings/SettingsRowsView.h"

// The Advanced tab's Notes rows: style, padding, colours and border of notes.
class NotesSettingsView : public SettingsRowsView
{
    Q_OBJECT
public:
    NotesSettingsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, QWidget *parent = nullptr);
};
