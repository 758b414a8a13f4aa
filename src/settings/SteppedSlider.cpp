/*
 * Maps a decimal range onto whole slider positions from 0 to the number of steps and back, and
 * re-emits each integer change as the decimal value.
 */
#include "settings/SteppedSlider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

SteppedSlider::SteppedSlider(double minimum, double maximum, double step, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_minimum(minimum), m_maximum(maximum), m_step(step)
{
    // Minimum 1, maximum 4 and step 0.5 give positions 0 to 6. lround takes the nearest whole
    // count of steps.
    setRange(0, int(std::lround((maximum - minimum) / step)));
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QSlider::valueChanged, this, [this] { emit steppedValueChanged(steppedValue()); });
}

double SteppedSlider::steppedValue() const
{
    // Rounded so that 7 steps of 0.1 give 0.7, not 0.7000000000000001.
    return std::round((m_minimum + value() * m_step) * 1e9) / 1e9;
}

int SteppedSlider::positionFor(double value) const
{
    if (!std::isfinite(value))
        return 0;
    // A value that is not finite goes to position 0. With minimum 1 and step 0.5, the value 2.3
    // gives 2.6, which rounds to position 3.
    return std::clamp(int(std::lround((value - m_minimum) / m_step)), minimum(), maximum());
}

void SteppedSlider::setSteppedValue(double value)
{
    // The blocker lasts until the function returns, so this move emits neither valueChanged nor
    // steppedValueChanged.
    const QSignalBlocker blocker(this);
    setValue(positionFor(value));
}
