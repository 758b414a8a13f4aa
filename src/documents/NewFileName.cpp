#include "documents/NewFileName.h"

#include "platform/OutsideText.h"

std::optional<QString> newFileNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("a name cannot hold a path separator");
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return QStringLiteral("a name cannot hold a control character or line break");
        // They would show the name's characters in another order ("invoice_\u202Efdp.msd" as
        // "invoice_dsm.pdf").
        if (OutsideText::isBidiControl(u))
            return QStringLiteral("a name cannot hold a bidirectional control character");
    }
    // Characters that show nothing: a name holding one looks like another name in the list.
    if (const std::optional<char32_t> invisible = OutsideText::firstShowingNothing(name))
        return QStringLiteral("a name cannot hold an invisible character (U+%1)")
            .arg(QString::number(*invisible, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    if (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("a name cannot start with \"-\" or \".\"");
    if (name.toUtf8().size() > 255)
        return QStringLiteral("a name can be at most 255 bytes long");
    return std::nullopt;
}
