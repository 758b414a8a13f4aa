#include "platform/OutsideText.h"

#include "platform/ConsoleLog.h"

#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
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
                           || isBidiControl(u);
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

QString toolTip(const QString &given)
{
    const QString text = visibleControls(given);
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString visibleControls(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isBidiControl(u))
            shown += QStringLiteral("\\u{%1}").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString windowTitle(const QString &text)
{
    return visibleControls(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString name(const QString &text, qsizetype maxLength)
{
    return logSafeText(text, maxLength);
}

QString link(const QString &text, qsizetype maxLength)
{
    QString shown = text.trimmed();
    static const QRegularExpression afterPath(QStringLiteral("[?#]"));
    if (const qsizetype cut = shown.indexOf(afterPath); cut >= 0)
        shown.truncate(cut);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (const QRegularExpressionMatch match = scheme.match(shown); match.hasMatch()) {
        qsizetype start = match.capturedEnd();
        if (shown.mid(start, 2) == QLatin1String("//"))
            start += 2;
        qsizetype end = shown.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = shown.size();
        const qsizetype at = end > start ? shown.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
        if (at >= start)
            shown.remove(start, at - start + 1);
    }
    return name(shown, maxLength);
}

void showPlain(QLabel *label)
{
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    if (const QString text = label->text(); !text.isEmpty())
        label->setText(visibleControls(text));
}

void showPlain(QMessageBox *box)
{
    if (!box)
        return;
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(windowTitle(box->windowTitle()));
    box->setText(visibleControls(box->text()));
    box->setInformativeText(visibleControls(box->informativeText()));
    if (!box->detailedText().isEmpty())
        box->setDetailedText(visibleControls(box->detailedText()));
    // The informative and detailed texts live in labels of their own.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

} // namespace OutsideText
