#pragma once

#include <QSlider>

// A horizontal slider over a decimal range in whole steps: position n stands for
// minimum + n × step. Only the user's moves are reported.
class SteppedSlider : public QSlider
{
    Q_OBJECT
public:
    SteppedSlider(double minimum, double maximum, double step, QWidget *parent = nullptr);

    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    double step() const { return m_step; }

    double steppedValue() const;
    // Moves the knob to the step nearest the value (clamped to the range), silently.
    void setSteppedValue(double value);
    // The slider position that stands for a value.
    int positionFor(double value) const;

signals:
    void steppedValueChanged(double value);

private:
    double m_minimum;
    double m_maximum;
    double m_step;
};
