#pragma once

#include "settings/StyleValueSets.h"

#include <QString>

// The two numbering preferences as the diagram draws them. The settings window, the page's
// start-up script, the push after loading and the style push all read them here, so the
// Signals sub-tab always shows what the diagram uses, whatever is (or is not) stored.
namespace NumberedSignalsPreference {

// Stored Bool, else true.
bool show();
// The stored raw name when it names a style, else periods.
NumberedSignalsStyle style();
QString styleName();

} // namespace NumberedSignalsPreference
