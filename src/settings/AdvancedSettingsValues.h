#pragma once

#include <QMap>
#include <QObject>
#include <QVariant>

#include "settings/DiagramStyleSettings.h"

// The values a settings tab shows, read from the preferences when the tab is made. The
// tab's controls edit them; every real change is announced once through `valueChanged`.
class AdvancedSettingsValues : public QObject
{
    Q_OBJECT
public:
    // Reads the given settings from the preferences, in order.
    explicit AdvancedSettingsValues(const QList<StyleSetting> &settings, QObject *parent = nullptr);

    QVariant value(StyleSetting setting) const { return m_values.value(setting); }
    // Sets and announces the value; setting the value it already has does nothing.
    void setValue(StyleSetting setting, const QVariant &value);
    // Sets a value without announcing it; returns whether it changed.
    bool setValueSilently(StyleSetting setting, const QVariant &value);
    void announce(StyleSetting setting) { emit valueChanged(setting); }

    DiagramStyleSettings::ValueLookup lookup() const;

signals:
    void valueChanged(StyleSetting setting);

private:
    QMap<StyleSetting, QVariant> m_values;
};
