/*
 * Holds one value per style setting, read from DiagramStyleSettings when the object is made.
 * setValue emits valueChanged only when a value really changes. setValueSilently and announce let
 * a caller change many values first and announce them afterwards.
 */
#include "settings/AdvancedSettingsValues.h"

AdvancedSettingsValues::AdvancedSettingsValues(const QList<StyleSetting> &settings, QObject *parent)
    : QObject(parent)
{
    for (StyleSetting setting : settings)
        m_values.insert(setting, DiagramStyleSettings::read(setting));
}

bool AdvancedSettingsValues::setValueSilently(StyleSetting setting, const QVariant &value)
{
    // A setting missing from the map reads as an invalid QVariant, so storing an invalid value for
    // it counts as no change.
    if (m_values.value(setting) == value)
        return false;
    m_values.insert(setting, value);
    return true;
}

void AdvancedSettingsValues::setValue(StyleSetting setting, const QVariant &value)
{
    if (setValueSilently(setting, value))
        emit valueChanged(setting);
}

DiagramStyleSettings::ValueLookup AdvancedSettingsValues::lookup() const
{
    // The lambda captures this, so a lookup must not be called after this object is destroyed.
    return [this](StyleSetting setting) { return value(setting); };
}
