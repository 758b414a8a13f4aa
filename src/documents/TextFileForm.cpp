#include "documents/TextFileForm.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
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

// For each line of `after`, the line of `before` it is unchanged from, or -1. The common start
// and end are matched first; between them, the lines found exactly once on each side anchor the
// match (the longest run of them in the same order on both sides), and the stretches between
// anchors are worked the same way. A stretch with no such line (where every line repeats, as
// sequence diagrams' lines often do) is diffed line by line (the shortest edit, Myers); past a
// budget of work, the n-th occurrence of a line on one side anchors to its n-th on the other
// where the line occurs as often on both, and only what is left then is matched in order (each
// line takes the next line alike on the other side). The budgets keep the whole near linear in
// the lines; no size of change makes an unchanged line count as changed.
std::vector<qsizetype> matchLines(const std::vector<Line> &before, const std::vector<Line> &after)
{
    std::vector<qsizetype> match(after.size(), -1);
    const qsizetype n = qsizetype(before.size()), m = qsizetype(after.size());
    // Lines as numbers, so the work compares integers.
    QHash<QStringView, int> ids;
    const auto idOf = [&ids](QStringView content) {
        auto it = ids.constFind(content);
        if (it == ids.constEnd())
            it = ids.insert(content, int(ids.size()));
        return it.value();
    };
    std::vector<int> a(static_cast<size_t>(n)), b(static_cast<size_t>(m));
    for (qsizetype i = 0; i < n; ++i)
        a[size_t(i)] = idOf(before[size_t(i)].content);
    for (qsizetype j = 0; j < m; ++j)
        b[size_t(j)] = idOf(after[size_t(j)].content);

    struct Stretch
    {
        qsizetype aBegin, aEnd, bBegin, bEnd;
    };
    std::vector<Stretch> stretches{{0, n, 0, m}};
    // How often a line occurs in the stretch on each side, and where in `before` (by line id).
    std::vector<int> countBefore(size_t(ids.size()), 0), countAfter(size_t(ids.size()), 0);
    std::vector<qsizetype> whereBefore(size_t(ids.size()), -1);
    // Every anchoring pass looks at each line of its stretch once; past this many looks the
    // stretches left are matched in order, which keeps the whole linear.
    qsizetype looksLeft = 8 * (n + m) + 64;
    // The steps all line-by-line diffs together may take, and the most edits one may find.
    qsizetype diffStepsLeft = 16 * (n + m) + 4000000;
    constexpr qsizetype mostDiffEdits = 1000;

    // For matching in order: per line id, its next place in `before` not yet passed, and per
    // place, the next place of the same line.
    std::vector<qsizetype> nextOfLine(size_t(ids.size()), -1), nextSame(size_t(n), -1);
    const auto matchInOrder = [&](const Stretch &s) {
        for (qsizetype i = s.aEnd - 1; i >= s.aBegin; --i) {
            const size_t id = size_t(a[size_t(i)]);
            nextSame[size_t(i)] = nextOfLine[id];
            nextOfLine[id] = i;
        }
        qsizetype last = s.aBegin - 1;
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j) {
            qsizetype &at = nextOfLine[size_t(b[size_t(j)])];
            while (at >= 0 && at <= last)
                at = nextSame[size_t(at)];
            if (at < 0)
                continue;
            last = at;
            match[size_t(j)] = at;
            at = nextSame[size_t(at)];
        }
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i)
            nextOfLine[size_t(a[size_t(i)])] = -1;
    };

    // The shortest edit between the two sides of `s` (Myers), its equal lines matched; false,
    // with nothing matched, when it takes more edits or steps than are left.
    const auto diff = [&](const Stretch &s) {
        const qsizetype width = s.aEnd - s.aBegin, height = s.bEnd - s.bBegin;
        const int *x0 = a.data() + s.aBegin;
        const int *y0 = b.data() + s.bBegin;
        const qsizetype most = qMin(width + height, mostDiffEdits);
        // Per diagonal k (x - y), the furthest x reached; and what it was after each edit count.
        std::vector<qsizetype> reach(size_t(2 * most + 3), 0);
        const qsizetype offset = most + 1;
        std::vector<std::vector<qsizetype>> trace;
        qsizetype edits = -1;
        for (qsizetype d = 0; d <= most && edits < 0; ++d) {
            for (qsizetype k = -d; k <= d; k += 2) {
                qsizetype x = k == -d || (k != d && reach[size_t(offset + k - 1)] < reach[size_t(offset + k + 1)])
                                  ? reach[size_t(offset + k + 1)]
                                  : reach[size_t(offset + k - 1)] + 1;
                qsizetype y = x - k;
                const qsizetype from = x;
                while (x < width && y < height && x0[x] == y0[y]) {
                    ++x;
                    ++y;
                }
                diffStepsLeft -= 1 + (x - from);
                reach[size_t(offset + k)] = x;
                if (x >= width && y >= height)
                    edits = d;
            }
            trace.emplace_back(reach.begin() + (offset - d), reach.begin() + (offset + d + 1));
            if (diffStepsLeft < 0)
                return false;
        }
        if (edits < 0)
            return false;
        qsizetype x = width, y = height;
        for (qsizetype d = edits; d > 0; --d) {
            const std::vector<qsizetype> &was = trace[size_t(d - 1)]; // diagonals -(d-1)..d-1
            const auto at = [&was, d](qsizetype k) { return was[size_t(k + d - 1)]; };
            const qsizetype k = x - y;
            const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
            const qsizetype previousK = down ? k + 1 : k - 1;
            const qsizetype previousX = at(previousK);
            const qsizetype snakeFrom = down ? previousX : previousX + 1;
            while (x > snakeFrom) {
                --x;
                --y;
                match[size_t(s.bBegin + y)] = s.aBegin + x;
            }
            x = previousX;
            y = previousX - previousK;
        }
        while (x > 0 && y > 0) {
            --x;
            --y;
            match[size_t(s.bBegin + y)] = s.aBegin + x;
        }
        return true;
    };

    // Anchor pairs (line in before, line in after), in the order of `after`: the lines found
    // once on each side, or with `byOccurrence`, the n-th occurrence of each line found as often
    // on both sides paired with its n-th on the other.
    std::vector<std::pair<qsizetype, qsizetype>> anchors;
    const auto findAnchors = [&](const Stretch &s, bool byOccurrence) {
        anchors.clear();
        for (qsizetype i = s.aEnd - 1; i >= s.aBegin; --i) {
            const size_t id = size_t(a[size_t(i)]);
            ++countBefore[id];
            whereBefore[id] = i; // ends at each line's first place in the stretch
            nextSame[size_t(i)] = nextOfLine[id];
            nextOfLine[id] = i;
        }
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j)
            ++countAfter[size_t(b[size_t(j)])];
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j) {
            const size_t id = size_t(b[size_t(j)]);
            if (countBefore[id] != countAfter[id] || (!byOccurrence && countBefore[id] != 1))
                continue;
            qsizetype &place = whereBefore[id];
            anchors.emplace_back(place, j);
            place = nextSame[size_t(place)];
        }
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i) {
            const size_t id = size_t(a[size_t(i)]);
            countBefore[id] = 0;
            nextOfLine[id] = -1;
        }
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j)
            countAfter[size_t(b[size_t(j)])] = 0;
    };

    while (!stretches.empty()) {
        Stretch s = stretches.back();
        stretches.pop_back();
        while (s.aBegin < s.aEnd && s.bBegin < s.bEnd && a[size_t(s.aBegin)] == b[size_t(s.bBegin)])
            match[size_t(s.bBegin++)] = s.aBegin++;
        while (s.aBegin < s.aEnd && s.bBegin < s.bEnd && a[size_t(s.aEnd - 1)] == b[size_t(s.bEnd - 1)])
            match[size_t(--s.bEnd)] = --s.aEnd;
        if (s.aBegin == s.aEnd || s.bBegin == s.bEnd)
            continue;
        const qsizetype size = (s.aEnd - s.aBegin) + (s.bEnd - s.bBegin);
        if (looksLeft < size) {
            if (!diff(s))
                matchInOrder(s);
            continue;
        }
        looksLeft -= size;

        findAnchors(s, false);
        if (anchors.empty()) {
            if (diff(s))
                continue;
            if (looksLeft >= size) {
                looksLeft -= size;
                findAnchors(s, true);
            }
            if (anchors.empty()) {
                matchInOrder(s);
                continue;
            }
        }

        // The longest run of anchors in the same order in `before` (patience sorting).
        std::vector<size_t> tails;                           // per run length, the anchor ending it
        std::vector<qsizetype> previous(anchors.size(), -1); // the anchor before it in its run
        for (size_t k = 0; k < anchors.size(); ++k) {
            const auto place = std::lower_bound(tails.begin(), tails.end(), anchors[k].first,
                                                [&anchors](size_t t, qsizetype value) { return anchors[t].first < value; });
            if (place != tails.begin())
                previous[k] = qsizetype(*(place - 1));
            if (place == tails.end())
                tails.push_back(k);
            else
                *place = k;
        }
        // The stretches between the anchors, from the last anchor back.
        qsizetype aEnd = s.aEnd, bEnd = s.bEnd;
        for (qsizetype k = qsizetype(tails.back()); k >= 0; k = previous[size_t(k)]) {
            const auto [i, j] = anchors[size_t(k)];
            match[size_t(j)] = i;
            stretches.push_back({i + 1, aEnd, j + 1, bEnd});
            aEnd = i;
            bEnd = j;
        }
        stretches.push_back({s.aBegin, aEnd, s.bBegin, bEnd});
    }
    return match;
}

// The character Windows-1252 gives a byte; for the five bytes it leaves undefined, the C1
// control Latin-1 gives them.
char16_t windows1252(uchar byte)
{
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte);
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none.
qsizetype utf8SequenceAt(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&bytes](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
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
    if (utf8.hasError())
        form.decodeNotCleanUtf8(body);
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

void TextFileForm::decodeNotCleanUtf8(QByteArrayView body)
{
    // Every valid UTF-8 sequence is kept as its character; only the bytes that start none are
    // read as Windows-1252. A text with no UTF-8 character beyond ASCII is Windows-1252
    // throughout; otherwise the stray bytes are named, and the lines holding them keep their
    // bytes for a save (see encode).
    qsizetype characters = 0;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype length = utf8SequenceAt(body, at);
        if (length > 1)
            ++characters;
        at += qMax<qsizetype>(length, 1);
    }
    m_text.clear();
    m_text.reserve(body.size());
    if (characters == 0) {
        m_encoding = Encoding::windows1252;
        for (const char byte : body)
            m_text += QChar(windows1252(uchar(byte)));
        return;
    }
    m_encoding = Encoding::utf8WithStrayBytes;
    int line = 1;
    qsizetype lineStart = 0; // where the line's bytes begin in `body`
    bool lineHasStray = false;
    const auto endLine = [&](qsizetype contentEnd) {
        if (lineHasStray)
            m_strayLines.insert(line - 1, body.sliced(lineStart, contentEnd - lineStart).toByteArray());
        lineHasStray = false;
    };
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype length = utf8SequenceAt(body, at);
        if (length == 0) {
            const uchar byte = uchar(body[at]);
            const char16_t shown = windows1252(byte);
            const QChar character(shown >= 0x80 && shown < 0xA0 ? char16_t(0xFFFD) : shown);
            m_text += character;
            if (m_strayBytes.size() < 5)
                m_strayBytes.append({line, byte});
            ++m_strayCount;
            lineHasStray = true;
            ++at;
            continue;
        }
        const char c = body[at];
        if (c == '\n' || c == '\r') {
            // A line ends with "\r\n", "\n" or "\r" alone.
            const qsizetype endLength = c == '\r' && at + 1 < body.size() && body[at + 1] == '\n' ? 2 : 1;
            endLine(at);
            m_text += QString::fromLatin1(body.sliced(at, endLength));
            at += endLength;
            lineStart = at;
            ++line;
            continue;
        }
        m_text += QString::fromUtf8(body.sliced(at, length));
        at += length;
    }
    endLine(body.size());
    m_readText = m_text;
}

std::optional<QString> TextFileForm::readingNotice(const QString &fileName) const
{
    const QString name = QStringLiteral("“") + fileName + QStringLiteral("”");
    switch (m_encoding) {
    case Encoding::utf8:
        return std::nullopt;
    case Encoding::windows1252:
        return name
               + QStringLiteral(" is not UTF-8 text: it was read as Windows-1252 (which agrees with Latin-1, "
                                "ISO 8859-1, on its printable characters). Saving writes it in the UTF-8 encoding.");
    case Encoding::utf8WithStrayBytes:
        break;
    }
    QStringList named;
    for (const StrayByte &stray : m_strayBytes) {
        const char16_t shown = windows1252(stray.byte);
        named << QStringLiteral("line %1: byte 0x%2, shown as “%3”")
                     .arg(stray.line)
                     .arg(QString::number(stray.byte, 16).toUpper())
                     .arg(QChar(shown >= 0x80 && shown < 0xA0 ? char16_t(0xFFFD) : shown));
    }
    if (m_strayCount > m_strayBytes.size())
        named << QStringLiteral("%1 more").arg(m_strayCount - m_strayBytes.size());
    return name
           + (m_strayCount == 1 ? QStringLiteral(" is UTF-8 text but for 1 byte that is not (")
                                : QStringLiteral(" is UTF-8 text but for %1 bytes that are not (").arg(m_strayCount))
           + named.join(QStringLiteral("; "))
           + QStringLiteral("). Its other characters are kept. A save keeps those bytes on the lines you leave "
                            "unchanged and writes a line you change in UTF-8.");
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
    const QString ended = withLineEnds(text);
    QByteArray bytes;
    if (m_strayLines.isEmpty()) {
        bytes = ended.toUtf8();
    } else {
        // A line read with stray bytes and left as it was is written back with them; every
        // other line is UTF-8, as the unchanged ones were.
        const std::vector<Line> before = splitLines(m_readText);
        const std::vector<Line> after = splitLines(ended);
        const std::vector<qsizetype> match = matchLines(before, after);
        bytes.reserve(ended.size() + ended.size() / 4);
        for (size_t i = 0; i < after.size(); ++i) {
            const auto kept = match[i] >= 0 ? m_strayLines.constFind(int(match[i])) : m_strayLines.constEnd();
            bytes += kept != m_strayLines.constEnd() ? *kept : after[i].content.toUtf8();
            bytes += after[i].end.toLatin1();
        }
    }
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
