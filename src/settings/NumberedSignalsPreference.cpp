#include "settings/NumberedSignalsPreference.h"

#include "platform/Preferences.h"

namespace {

const QString kShowKey = QStringLiteral("com.orvinta.showNumberedSignals");
const QString kStyleKey = QStringLiteral("com.orvinta.numberedSignalsStyle");

} // namespace

namespace NumberedSignalsPreference {

bool show()
{
    const QVariant stored = Preferences::standard().value(kShowKey);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

NumberedSignalsStyle style()
{
    const QVariant stored = Preferences::standard().value(kStyleKey);
    if (stored.typeId() == QMetaType::QString)
        if (const auto style = StyleValues::fromRawValue<NumberedSignalsStyle>(stored.toString()))
            return *style;
    return NumberedSignalsStyle::periods;
}

QString styleName()
{
    return StyleValues::rawValue(style());
}

} // namespace NumberedSignalsPreference
