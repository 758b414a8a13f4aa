#include "documents/TextFileForm.h"

#include <QStringDecoder>

#include <vector>

namespace {

struct Line
{
    QStringView content;
    QStringView end; // "\r\n", "\n", "\r", or empty for the last line
};

// The lines of a text with their ends; the last entry is what follows the last line end
// (empty when the text ends with one) and has no end.
std::vector<Line> splitLines(const QString &text)
{
    std::vector<Line> lines;
    const QStringView view(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        const qsizetype length = c == QLatin1Char('\r') && i + 1 < view.size() && view.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
        lines.push_back({view.mid(start, i - start), view.mid(i, length)});
        i += length - 1;
        start = i + 1;
    }
    lines.push_back({view.mid(start), {}});
    return lines;
}

// The most common line end of `lines`; empty when they have none. A tie goes to "\n".
QStringView dominantEnd(const std::vector<Line> &lines)
{
    int crlf = 0, lf = 0, cr = 0;
    for (const Line &line : lines) {
        if (line.end == u"\r\n")
            ++crlf;
        else if (line.end == u"\n")
            ++lf;
        else if (line.end == u"\r")
            ++cr;
    }
    if (crlf == 0 && lf == 0 && cr == 0)
        return {};
    if (crlf > lf && crlf >= cr)
        return u"\r\n";
    if (cr > lf && cr > crlf)
        return u"\r";
    return u"\n";
}

// A line-by-line diff bigger than this many edits is not worked out; the lines between the
// common start and end then take the most common end.
constexpr int maximumEdits = 1000;

// For each line of `after`, the line of `before` it is unchanged from, or -1: the longest
// common run of lines, found by Myers' algorithm on the part between the common start and end.
std::vector<qsizetype> matchLines(const std::vector<Line> &before, const std::vector<Line> &after)
{
    std::vector<qsizetype> match(after.size(), -1);
    const qsizetype n = qsizetype(before.size()), m = qsizetype(after.size());
    qsizetype head = 0;
    while (head < n && head < m && before[head].content == after[head].content) {
        match[head] = head;
        ++head;
    }
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && before[n - 1 - tail].content == after[m - 1 - tail].content) {
        match[m - 1 - tail] = n - 1 - tail;
        ++tail;
    }
    // Lines as numbers, so the search compares integers.
    QHash<QStringView, int> ids;
    const auto idOf = [&ids](QStringView content) {
        auto it = ids.constFind(content);
        if (it == ids.constEnd())
            it = ids.insert(content, int(ids.size()));
        return it.value();
    };
    std::vector<int> a, b;
    for (qsizetype i = head; i < n - tail; ++i)
        a.push_back(idOf(before[size_t(i)].content));
    for (qsizetype i = head; i < m - tail; ++i)
        b.push_back(idOf(after[size_t(i)].content));
    const int na = int(a.size()), nb = int(b.size());
    if (na == 0 || nb == 0)
        return match;

    const int limit = std::min(na + nb, maximumEdits);
    const int offset = limit + 1;
    std::vector<int> v(size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace; // v before each step d, for k in [-d-1, d+1]
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                  : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < na && y < nb && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= na && y >= nb) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return match;
    int x = na, y = nb;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &earlier = trace[size_t(d)];
        const auto at = [&](int k) { return earlier[size_t(k + d + 1)]; };
        const int k = x - y;
        const int previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            --x;
            --y;
            match[size_t(head + y)] = head + x;
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        match[size_t(head + y)] = head + x;
    }
    return match;
}

} // namespace

TextFileForm TextFileForm::read(const QByteArray &bytes, QString *text)
{
    TextFileForm form;
    form.m_byteOrderMark = bytes.startsWith(byteOrderMark);
    const QByteArrayView body = form.m_byteOrderMark ? QByteArrayView(bytes).sliced(byteOrderMark.size()) : QByteArrayView(bytes);
    // A second mark after the first is text and stays.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    form.m_text = utf8.decode(body);
    if (utf8.hasError()) {
        form.m_text = QString::fromLatin1(body.data(), body.size());
        form.m_latin1 = true;
    }
    if (text)
        *text = form.m_text;
    const std::vector<Line> lines = splitLines(form.m_text);
    form.m_commonEnd = dominantEnd(lines).toString();
    bool mixed = false;
    for (const Line &line : lines)
        mixed = mixed || (!line.end.isEmpty() && line.end != form.m_commonEnd);
    // With one style throughout, the style is all there is to keep.
    if (!mixed)
        form.m_text.clear();
    form.m_mixed = mixed;
    return form;
}

QString TextFileForm::withLineEnds(const QString &text) const
{
    if (m_commonEnd.isEmpty())
        return text; // nothing to keep: the text's own ends stay
    const QStringView common(m_commonEnd);
    const std::vector<Line> after = splitLines(text);
    // One style throughout: every end becomes it, without a diff.
    const bool mixed = m_mixed;
    const std::vector<Line> before = mixed ? splitLines(m_text) : std::vector<Line>();
    const std::vector<qsizetype> match = mixed ? matchLines(before, after) : std::vector<qsizetype>();
    QString result;
    result.reserve(text.size() + qsizetype(after.size()));
    for (size_t i = 0; i < after.size(); ++i) {
        result += after[i].content;
        if (after[i].end.isEmpty())
            continue;
        const qsizetype from = mixed ? match[i] : -1;
        if (from >= 0 && !before[size_t(from)].end.isEmpty())
            result += before[size_t(from)].end;
        else
            result += common;
    }
    return result;
}

QString TextFileForm::latin1Notice(const QString &fileName)
{
    return QStringLiteral("“") + fileName
           + QStringLiteral("” is not UTF-8 text: it was read as Latin-1 (ISO 8859-1). Saving writes it in the UTF-8 "
                            "encoding.");
}

bool TextFileForm::sameLines(QStringView one, QStringView other)
{
    if (one == other)
        return true;
    if (!one.contains(QLatin1Char('\r')) && !other.contains(QLatin1Char('\r')))
        return false;
    const QString first = one.toString(), second = other.toString();
    const std::vector<Line> a = splitLines(first), b = splitLines(second);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].content != b[i].content || a[i].end.isEmpty() != b[i].end.isEmpty())
            return false;
    return true;
}

QByteArray TextFileForm::encode(const QString &text) const
{
    // The text is what follows the mark (a mark in it is text, as it was when read).
    const QByteArray bytes = withLineEnds(text).toUtf8();
    return m_byteOrderMark ? byteOrderMark + bytes : bytes;
}

// ---------------------------------------------------------------------------------------------

QHash<QString, TextFileForm> &KnownTextForms::forms()
{
    static QHash<QString, TextFileForm> map;
    return map;
}

void KnownTextForms::record(const QString &path, const TextFileForm &form)
{
    forms().insert(path, form);
}

void KnownTextForms::recordWritten(const QString &path, const QByteArray &bytes)
{
    record(path, TextFileForm::read(bytes, nullptr));
}

std::optional<TextFileForm> KnownTextForms::recorded(const QString &path)
{
    const auto it = forms().constFind(path);
    return it == forms().constEnd() ? std::nullopt : std::optional<TextFileForm>(*it);
}

void KnownTextForms::forget(const QString &path)
{
    forms().remove(path);
}

void KnownTextForms::rename(const QString &from, const QString &to)
{
    if (const std::optional<TextFileForm> form = recorded(from)) {
        forget(from);
        record(to, *form);
    }
}

QByteArray KnownTextForms::encodeFor(const QString &path, const QString &text)
{
    if (const std::optional<TextFileForm> form = recorded(path))
        return form->encode(text);
    return text.toUtf8();
}
