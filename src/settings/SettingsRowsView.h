#pragma once

#include <QWidget>
#include <functional>

#include "settings/AdvancedSettingsValues.h"

class QLabel;
class QVBoxLayout;

// A column of labelled rows, each editing one value of its tab. A row shows its value when
// built and whenever the value changes; after every change of the value, whatever made it,
// the row hands the setting to `persist` once. Building and refreshing store nothing.
// Every control is named after the setting's preference key.
class SettingsRowsView : public QWidget
{
    Q_OBJECT
public:
    using Persist = std::function<void(StyleSetting)>;

    struct SliderRow
    {
        double minimum = 0;
        double maximum = 1;
        double step = 1;
        std::function<QString(double)> valueText; // none: `leadingText` stands fixed before the slider
        QString leadingText;
        QString trailingText;
        int textWidth = 0; // 0: the texts take their natural width
        bool plainValueText = false; // the value text in the default font, as the slider's own label
    };

    SettingsRowsView(AdvancedSettingsValues *values, Persist persist, int labelWidth, int rowSpacing,
                     QWidget *parent = nullptr);

    AdvancedSettingsValues *values() const { return m_values; }

protected:
    void addColorRow(const QString &label, StyleSetting setting);
    void addSliderRow(const QString &label, StyleSetting setting, const SliderRow &row);
    void addMenuRow(const QString &label, StyleSetting setting, const QList<QPair<QString, int>> &items);
    void addCheckboxRow(const QString &title, StyleSetting setting);
    void addRadioRow(const QString &label, StyleSetting setting, const QList<QPair<QString, int>> &items);
    void addDivider();
    void finishRows();

private:
    QWidget *addRow(const QString &label, QWidget *control, Qt::Alignment rowAlignment = Qt::AlignVCenter);
    void watch(StyleSetting setting, std::function<void()> refresh);

    AdvancedSettingsValues *m_values;
    Persist m_persist;
    int m_labelWidth;
    QVBoxLayout *m_rows;
    QList<QLabel *> m_titles;
};
