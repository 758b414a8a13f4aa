/*
 * Prepares text from outside the app for display. showsNothing marks code points that draw
 * nothing. asSeen drops those code points and folds whitespace runs, and oneLine flattens text
 * into one shortened line. visibleControls writes bidi controls as escapes, and toolTip,
 * windowTitle and showPlain build on it. name hands text to logSafeText, and link first strips the
 * query, the fragment and the user part.
 */
#include "platform/OutsideText.h"

#include "platform/ConsoleLog.h"

#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextDocument>

namespace OutsideText {

bool showsNothing(char32_t u)
{
    // Other_Default_Ignorable_Code_Point
    const bool otherIgnorable = u == 0x034f || u == 0x115f || u == 0x1160 || u == 0x17b4 || u == 0x17b5 || u == 0x2065
                                || u == 0x3164 || u == 0xffa0 || (u >= 0xfff0 && u <= 0xfff8) || u == 0xe0000
                                || (u >= 0xe0002 && u <= 0xe001f) || (u >= 0xe0080 && u <= 0xe00ff)
                                || (u >= 0xe01f0 && u <= 0xe0fff);
    const bool variationSelector = (u >= 0x180b && u <= 0x180d) || u == 0x180f || (u >= 0xfe00 && u <= 0xfe0f)
                                   || (u >= 0xe0100 && u <= 0xe01ef);
    // Format characters that are drawn: the marks standing before a number or a verse
    // (Prepended_Concatenation_Mark) and the Egyptian hieroglyph format controls.
    const bool drawnFormat = (u >= 0x0600 && u <= 0x0605) || u == 0x06dd || u == 0x070f || u == 0x0890 || u == 0x0891
                             || u == 0x08e2 || u == 0x110bd || u == 0x110cd || (u >= 0x13430 && u <= 0x1343f);
    // A format character counts unless it is one of the drawn ones listed above.
    const bool format = QChar::category(u) == QChar::Other_Format && !drawnFormat;
    // The interlinear annotation marks are format characters too, left out of the default-ignorable
    // ones only because they should be drawn where they are not understood: they are not, here.
    return otherIgnorable || variationSelector || format || u == 0xfffc || u == 0x2800;
}

QString asSeen(const QString &text)
{
    QString seen;
    seen.reserve(text.size());
    // blank stays set across a whitespace run, so each run, leading and trailing ones included,
    // adds exactly one space.
    bool blank = false;
    // Code points are handled whole, so a supplementary character is tested and copied as one
    // unit.
    for (const char32_t u : text.toUcs4()) {
        if (showsNothing(u))
            continue;
        if (QChar::isSpace(u)) {
            if (!blank)
                seen += QLatin1Char(' ');
            blank = true;
            continue;
        }
        blank = false;
        seen += QString::fromUcs4(&u, 1);
    }
    return seen;
}

std::optional<char32_t> firstShowingNothing(const QString &text)
{
    for (const char32_t u : text.toUcs4())
        if (showsNothing(u))
            return u;
    return std::nullopt;
}

QString oneLine(const QString &text, qsizetype maxLength)
{
    QString flat;
    flat.reserve(qMin(text.size(), maxLength + 1));
    bool blank = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters, line and paragraph separators, and whatever isBidiControl accepts
        // are handled like spaces.
        const bool space = c.isSpace() || u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029
                           || isBidiControl(u);
        if (space) {
            // A gap is remembered only once something has been kept, so leading blanks vanish and
            // trailing ones never add a space.
            blank = !flat.isEmpty();
            continue;
        }
        if (blank)
            flat += QLatin1Char(' ');
        blank = false;
        flat += c;
        // Collecting stops at maxLength + 2 characters, which already proves the result must be
        // cut.
        if (flat.size() > maxLength + 1)
            break;
    }
    if (flat.size() <= maxLength)
        return flat;
    // With maxLength 5, "abcdefg" gives "abcde…". If the fifth unit is a high surrogate, only four
    // are kept, so no half pair remains. A negative maxLength leaves only the ellipsis, even for
    // empty text.
    qsizetype keep = qMax<qsizetype>(maxLength, 0);
    if (keep > 0 && flat.at(keep - 1).isHighSurrogate())
        --keep;
    return flat.left(keep) + QStringLiteral("…");
}

QString toolTip(const QString &given)
{
    const QString text = visibleControls(given);
    // Text that Qt would not take as rich text stays as it is. Otherwise it is escaped and wrapped
    // in a paragraph that keeps its whitespace, so any markup shows literally.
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
    // [*] is Qt's placeholder for the modified mark in a window title; doubling it makes a literal
    // [*] show.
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
    // Only text that starts with a scheme has an authority to clean; other text passes on
    // unchanged.
    if (const QRegularExpressionMatch match = scheme.match(shown); match.hasMatch()) {
        qsizetype start = match.capturedEnd();
        if (shown.mid(start, 2) == QLatin1String("//"))
            start += 2;
        qsizetype end = shown.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = shown.size();
        // Only an @ before the first / after the authority start counts, and the last one is used,
        // so user:pw@host loses "user:pw@" while an @ in the path is left alone.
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
    // The plain format is set before the text is rewritten, so the label never parses it as
    // markup.
    label->setTextFormat(Qt::PlainText);
    if (const QString text = label->text(); !text.isEmpty())
        label->setText(visibleControls(text));
}

void showPlain(QMessageBox *box)
{
    if (!box)
        return;
    box->setTextFormat(Qt::PlainText);
    // windowTitle is used for the title, so a literal [*] is not taken as the modified marker.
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
