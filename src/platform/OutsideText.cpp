#include "platform/OutsideText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace OutsideText {

QString oneLine(const QString &text, qsizetype maxLength)
{
    QString flat;
    flat.reserve(qMin(text.size(), maxLength + 1));
    bool blank = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool space = c.isSpace() || u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029
                           || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
        if (space) {
            blank = !flat.isEmpty();
            continue;
        }
        if (blank)
            flat += QLatin1Char(' ');
        blank = false;
        flat += c;
        if (flat.size() > maxLength + 1)
            break;
    }
    if (flat.size() <= maxLength)
        return flat;
    qsizetype keep = qMax<qsizetype>(maxLength, 0);
    if (keep > 0 && flat.at(keep - 1).isHighSurrogate())
        --keep;
    return flat.left(keep) + QStringLiteral("…");
}

QString toolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void showPlain(QLabel *label)
{
    if (label)
        label->setTextFormat(Qt::PlainText);
}

void showPlain(QMessageBox *box)
{
    if (!box)
        return;
    box->setTextFormat(Qt::PlainText);
    // The informative and detailed texts live in labels of their own.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

} // namespace OutsideText
