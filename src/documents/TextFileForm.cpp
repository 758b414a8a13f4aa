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

// The shortest edit between two sequences of line ids (Myers), in space linear in their length
// at any number of edits: the middle snake of the edit splits it in two, and each half is worked
// the same way. `kept` gets, for each place of `b`, the place of `a` it is kept from, or -1.
class ShortestEdit
{
public:
    ShortestEdit(const int *a, const int *b, qsizetype n, qsizetype m, std::vector<qsizetype> &kept)
        : m_a(a), m_b(b), m_kept(kept), m_mostDepth(std::clamp<qsizetype>(mostWork / qMax<qsizetype>(1, n + m), 256, 4096)),
          m_forward(size_t(n + m + 5)), m_backward(size_t(n + m + 5))
    {
        m_kept.assign(size_t(m), -1);
        work(0, n, 0, m);
    }

private:
    struct Snake
    {
        qsizetype x, y, u, v; // from (x, y) to (u, v): equal lines
    };

    void work(qsizetype aBegin, qsizetype aEnd, qsizetype bBegin, qsizetype bEnd)
    {
        for (;;) {
            while (aBegin < aEnd && bBegin < bEnd && m_a[aBegin] == m_b[bBegin])
                pairUp(aBegin++, bBegin++);
            while (aBegin < aEnd && bBegin < bEnd && m_a[aEnd - 1] == m_b[bEnd - 1])
                pairUp(--aEnd, --bEnd);
            if (aBegin == aEnd || bBegin == bEnd)
                return;
            const Snake s = middleSnake(aBegin, aEnd, bBegin, bEnd);
            for (qsizetype i = 0; i < s.u - s.x; ++i)
                pairUp(aBegin + s.x + i, bBegin + s.y + i);
            // The smaller half by recursion, the other in this loop: the depth stays small.
            const qsizetype firstSize = s.x + s.y, secondSize = (aEnd - aBegin - s.u) + (bEnd - bBegin - s.v);
            if (firstSize <= secondSize) {
                work(aBegin, aBegin + s.x, bBegin, bBegin + s.y);
                aBegin += s.u;
                bBegin += s.v;
            } else {
                work(aBegin + s.u, aEnd, bBegin + s.v, bEnd);
                aEnd = aBegin + s.x;
                bEnd = bBegin + s.y;
            }
        }
    }

    // The snake in the middle of a shortest edit of a[aBegin, aEnd) into b[bBegin, bEnd), found
    // from both ends at once; its places count from the beginnings. The two differ at both ends.
    // Past `m_mostDepth` edits from each end (an edit of thousands of lines, every line put in
    // another order for instance), the furthest point either end has reached splits the work
    // instead, so the time stays near the lines times that depth; below it, the edit found is a
    // shortest one.
    Snake middleSnake(qsizetype aBegin, qsizetype aEnd, qsizetype bBegin, qsizetype bEnd)
    {
        const int *a = m_a + aBegin, *b = m_b + bBegin;
        const qsizetype n = aEnd - aBegin, m = bEnd - bBegin, delta = n - m;
        const bool odd = delta % 2 != 0;
        const qsizetype most = (n + m + 1) / 2, offset = most + 1;
        // Per diagonal k (x - y), the furthest x reached from the start; from the end, per
        // diagonal k of the sequences read backwards, the furthest x reached that way; -1 where
        // none was reached yet.
        qsizetype *forward = m_forward.data() + offset, *backward = m_backward.data() + offset;
        // Only the diagonals this search can reach are cleared (and looked at).
        const qsizetype reach = qMin(most, m_mostDepth) + 1;
        std::fill(forward - reach, forward + reach + 1, -1);
        std::fill(backward - reach, backward + reach + 1, -1);
        forward[1] = 0;
        backward[1] = 0;
        // Diagonals that have run off the grid on each side are left out from then on.
        qsizetype forwardStart = 0, forwardEnd = 0, backwardStart = 0, backwardEnd = 0;
        for (qsizetype d = 0; d <= most; ++d) {
            if (d > m_mostDepth)
                return furthest(n, m, d - 1, forward, backward);
            for (qsizetype k = -d + forwardStart; k <= d - forwardEnd; k += 2) {
                qsizetype x = k == -d || (k != d && forward[k - 1] < forward[k + 1]) ? forward[k + 1] : forward[k - 1] + 1;
                qsizetype y = x - k;
                const qsizetype x0 = x, y0 = y;
                while (x < n && y < m && a[x] == b[y]) {
                    ++x;
                    ++y;
                }
                forward[k] = x;
                if (x > n) {
                    forwardEnd += 2;
                } else if (y > m) {
                    forwardStart += 2;
                } else if (odd) {
                    // The backward path on the same diagonal, when it has one.
                    const qsizetype back = delta - k;
                    if (back >= -reach && back <= reach && backward[back] >= 0 && x + backward[back] >= n)
                        return {x0, y0, x, y};
                }
            }
            for (qsizetype k = -d + backwardStart; k <= d - backwardEnd; k += 2) {
                qsizetype x = k == -d || (k != d && backward[k - 1] < backward[k + 1]) ? backward[k + 1] : backward[k - 1] + 1;
                qsizetype y = x - k;
                const qsizetype x0 = x, y0 = y;
                while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y]) {
                    ++x;
                    ++y;
                }
                backward[k] = x;
                if (x > n) {
                    backwardEnd += 2;
                } else if (y > m) {
                    backwardStart += 2;
                } else if (!odd) {
                    const qsizetype ahead = delta - k;
                    if (ahead >= -reach && ahead <= reach && forward[ahead] >= 0 && x + forward[ahead] >= n)
                        return {n - x, m - y, n - x0, m - y0};
                }
            }
        }
        Q_UNREACHABLE();
        return {1, 0, 1, 0};
    }

    // Of the points reached from either end after `d` edits, the one furthest along (x + y),
    // as a snake of no lines: never a corner, so both sides of it are smaller.
    static Snake furthest(qsizetype n, qsizetype m, qsizetype d, const qsizetype *forward, const qsizetype *backward)
    {
        qsizetype bestX = -1, bestY = -1, bestReach = -1;
        for (qsizetype k = -d; k <= d; k += 2) {
            const qsizetype x = forward[k], y = x - k;
            if (x >= 0 && x <= n && y >= 0 && y <= m && x + y > bestReach && x + y < n + m) {
                bestReach = x + y;
                bestX = x;
                bestY = y;
            }
        }
        for (qsizetype k = -d; k <= d; k += 2) {
            const qsizetype x = backward[k], y = x - k;
            if (x >= 0 && x <= n && y >= 0 && y <= m && x + y > bestReach && x + y < n + m) {
                bestReach = x + y;
                bestX = n - x;
                bestY = m - y;
            }
        }
        if (bestX < 0)
            return {1, 0, 1, 0}; // not met: the first line of `a` as removed
        return {bestX, bestY, bestX, bestY};
    }

    // The depth: 4,096 edits from each end, less for texts so long that their lines times that
    // depth would pass `mostWork` steps (a few hundred milliseconds).
    static constexpr qsizetype mostWork = 200000000;

    const int *m_a;
    const int *m_b;
    void pairUp(qsizetype i, qsizetype j) { m_kept[size_t(j)] = i; }

    std::vector<qsizetype> &m_kept;
    const qsizetype m_mostDepth;
    std::vector<qsizetype> m_forward, m_backward;
};

// For each line of `after`, the line of `before` it is unchanged from, or -1. The common start
// and end are matched first; between them, the lines found exactly once on each side anchor the
// match (the longest run of them in the same order on both sides), and the stretches between
// anchors are worked the same way. A stretch with no such line (where every line repeats, as
// sequence diagrams' lines often do) is anchored by its runs of lines found once on each side
// (a block of repeated messages moved), else by the shortest edit between its lines found as
// often on each side (what a Replace All left), and what is left is diffed line by line: the
// shortest edit (Myers), without the lines found on one side only. Anchoring looks at each line
// a bounded number of times; the diff's memory grows with the lines, its time with the lines
// times the edits, up to a depth past which it splits at the furthest point reached. No size of
// change makes the match be given up.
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
    // stretches left are diffed as they are, which keeps the anchoring linear.
    qsizetype looksLeft = 8 * (n + m) + 64;

    // Anchor pairs (line in before, line in after), in the order of `after`.
    std::vector<std::pair<qsizetype, qsizetype>> anchors;

    // The shortest edit between the two sides of a stretch, as anchors, without the lines
    // found on one side only (they match nothing); with `asOftenOnly`, of the lines found as
    // often on each side alone (those a Replace All or a move left as they were, among lines it
    // changed into others found elsewhere), and false when that is every line there is.
    std::vector<int> keptA, keptB;
    std::vector<qsizetype> placeA, placeB, keptFrom;
    const auto editAnchors = [&](const Stretch &s, bool asOftenOnly) {
        anchors.clear();
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i)
            ++countBefore[size_t(a[size_t(i)])];
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j)
            ++countAfter[size_t(b[size_t(j)])];
        const auto kept = [&](int id) {
            return asOftenOnly ? countBefore[size_t(id)] == countAfter[size_t(id)]
                               : countBefore[size_t(id)] > 0 && countAfter[size_t(id)] > 0;
        };
        keptA.clear();
        keptB.clear();
        placeA.clear();
        placeB.clear();
        bool leftOut = false;
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i) {
            const int id = a[size_t(i)];
            if (kept(id)) {
                keptA.push_back(id);
                placeA.push_back(i);
            } else {
                leftOut = leftOut || countAfter[size_t(id)] > 0;
            }
        }
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j) {
            const int id = b[size_t(j)];
            if (kept(id)) {
                keptB.push_back(id);
                placeB.push_back(j);
            } else {
                leftOut = leftOut || countBefore[size_t(id)] > 0;
            }
        }
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i)
            countBefore[size_t(a[size_t(i)])] = 0;
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j)
            countAfter[size_t(b[size_t(j)])] = 0;
        if (asOftenOnly && !leftOut)
            return false;
        ShortestEdit(keptA.data(), keptB.data(), qsizetype(keptA.size()), qsizetype(keptB.size()), keptFrom);
        for (size_t j = 0; j < keptFrom.size(); ++j)
            if (keptFrom[j] >= 0)
                anchors.emplace_back(placeA[size_t(keptFrom[j])], placeB[j]);
        return true;
    };
    const auto diff = [&](const Stretch &s) {
        editAnchors(s, false);
        for (const auto &[i, j] : anchors)
            match[size_t(j)] = i;
    };

    // The lines found once on each side, as anchors.
    const auto findAnchors = [&](const Stretch &s) {
        anchors.clear();
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i) {
            const size_t id = size_t(a[size_t(i)]);
            ++countBefore[id];
            whereBefore[id] = i;
        }
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j)
            ++countAfter[size_t(b[size_t(j)])];
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j) {
            const size_t id = size_t(b[size_t(j)]);
            if (countBefore[id] == 1 && countAfter[id] == 1)
                anchors.emplace_back(whereBefore[id], j);
        }
        for (qsizetype i = s.aBegin; i < s.aEnd; ++i)
            countBefore[size_t(a[size_t(i)])] = 0;
        for (qsizetype j = s.bBegin; j < s.bEnd; ++j)
            countAfter[size_t(b[size_t(j)])] = 0;
    };

    // Where no line is found once on each side, runs of lines are: every run of `runLength`
    // lines found exactly once on each side anchors its first line. Lines that repeat in no fixed
    // order (a few messages, over and over) make runs found once, so a block of them moved
    // leaves the lines around it matched to their own places, not to the first alike.
    constexpr qsizetype runLength = 16;
    struct Run
    {
        int before = 0, after = 0;
        qsizetype place = -1; // in `before`
    };
    QHash<quint64, Run> runs;
    const auto findRunAnchors = [&](const Stretch &s) {
        anchors.clear();
        if (s.aEnd - s.aBegin < runLength || s.bEnd - s.bBegin < runLength)
            return;
        // A run's hash, rolled along the lines.
        constexpr quint64 base = 0x9E3779B97F4A7C15ull;
        quint64 dropped = 1; // base to the power runLength - 1
        for (qsizetype i = 1; i < runLength; ++i)
            dropped *= base;
        const auto forEachRun = [&](const std::vector<int> &ids, qsizetype begin, qsizetype end, const auto &take) {
            quint64 hash = 0;
            for (qsizetype i = begin; i < end; ++i) {
                if (i - begin >= runLength)
                    hash -= dropped * quint64(ids[size_t(i - runLength)] + 1);
                hash = hash * base + quint64(ids[size_t(i)] + 1);
                if (i - begin >= runLength - 1)
                    take(hash, i - runLength + 1);
            }
        };
        runs.clear();
        forEachRun(a, s.aBegin, s.aEnd, [&](quint64 hash, qsizetype at) {
            Run &run = runs[hash];
            if (run.before++ == 0)
                run.place = at;
        });
        forEachRun(b, s.bBegin, s.bEnd, [&](quint64 hash, qsizetype) {
            const auto it = runs.find(hash);
            if (it != runs.end())
                ++it->after;
        });
        forEachRun(b, s.bBegin, s.bEnd, [&](quint64 hash, qsizetype at) {
            const Run run = runs.value(hash);
            if (run.before == 1 && run.after == 1
                && std::equal(a.begin() + run.place, a.begin() + run.place + runLength, b.begin() + at))
                anchors.emplace_back(run.place, at);
        });
        runs.clear();
    };

    while (!stretches.empty()) {
        Stretch s = stretches.back();
        stretches.pop_back();
        // The common start and end. Where lines repeat, the common start may run on past the
        // place a block was cut from, into its first lines that happen to read as the ones
        // after it: the last lines of each are matched again with the rest, by their runs.
        qsizetype head = 0, tail = 0;
        while (s.aBegin + head < s.aEnd && s.bBegin + head < s.bEnd && a[size_t(s.aBegin + head)] == b[size_t(s.bBegin + head)])
            ++head;
        while (s.aBegin + head < s.aEnd - tail && s.bBegin + head < s.bEnd - tail
               && a[size_t(s.aEnd - 1 - tail)] == b[size_t(s.bEnd - 1 - tail)])
            ++tail;
        if (s.aBegin + head + tail < s.aEnd && s.bBegin + head + tail < s.bEnd) {
            head = qMax<qsizetype>(0, head - runLength);
            tail = qMax<qsizetype>(0, tail - runLength);
        }
        for (; head > 0; --head)
            match[size_t(s.bBegin++)] = s.aBegin++;
        for (; tail > 0; --tail)
            match[size_t(--s.bEnd)] = --s.aEnd;
        if (s.aBegin == s.aEnd || s.bBegin == s.bEnd)
            continue;
        const qsizetype size = (s.aEnd - s.aBegin) + (s.bEnd - s.bBegin);
        if (looksLeft < size) {
            diff(s);
            continue;
        }
        looksLeft -= size;

        findAnchors(s);
        if (anchors.empty() && looksLeft >= size) {
            looksLeft -= size;
            findRunAnchors(s);
        }
        if (anchors.empty())
            editAnchors(s, true);
        if (anchors.empty()) {
            diff(s);
            continue;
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
