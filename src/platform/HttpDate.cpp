/*
 * Parses the three HTTP date forms into UTC moments. parse simplifies the text, splits it into
 * words and picks a form by the word count, a trailing comma and a final GMT. Helpers check month
 * and day names against fixed English tables, read digits within length limits and read the clock.
 * moment returns a value only when both the date and the time are valid, so a day 30 in February
 * or 24:00:00 gives none. The weekday name is only checked for spelling.
 */
#include "platform/HttpDate.h"

#include <QList>
#include <QTimeZone>

namespace {

int monthOf(const QByteArray &name)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == months[i])
            return i + 1;
    // An unknown name gives 0, which QDate rejects as a month, so moment then returns none.
    return 0;
}

bool isDayName(const QByteArray &name, bool full)
{
    static const char *const shortNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const fullNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i)
        if (name == (full ? fullNames[i] : shortNames[i]))
            return true;
    return false;
}

// Digits only, of the given length range.
std::optional<int> number(const QByteArray &text, int minDigits, int maxDigits)
{
    // The length is checked first, so a sign, a space or an overlong run fails; with at most four
    // digits the value cannot overflow.
    if (text.size() < minDigits || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<QTime> timeOf(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    const auto h = number(parts[0], 2, 2), m = number(parts[1], 2, 2), s = number(parts[2], 2, 2);
    if (!h || !m || !s)
        return std::nullopt;
    // The two-digit fields allow values up to 99, so QTime's own check is what rejects an hour
    // above 23 and minutes or seconds above 59.
    const QTime time(*h, *m, *s);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::optional<QDateTime> moment(int year, int month, int day, const QByteArray &time)
{
    const QDate date(year, month, day);
    const auto clock = timeOf(time);
    if (!date.isValid() || !clock)
        return std::nullopt;
    return QDateTime(date, *clock, QTimeZone::utc());
}

} // namespace

std::optional<QDateTime> HttpDate::parse(const QByteArray &text, const QDateTime &now)
{
    // simplified collapses runs of whitespace, so the padded day of the asctime form still yields
    // five words.
    const QList<QByteArray> words = text.simplified().split(' ');
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (words.size() == 6 && words[0].endsWith(',') && isDayName(words[0].chopped(1), false) && words[5] == "GMT") {
        const auto day = number(words[1], 2, 2), year = number(words[3], 4, 4);
        if (!day || !year)
            return std::nullopt;
        return moment(*year, monthOf(words[2]), *day, words[4]);
    }
    // "Sunday, 06-Nov-94 08:49:37 GMT"
    if (words.size() == 4 && words[0].endsWith(',') && isDayName(words[0].chopped(1), true) && words[3] == "GMT") {
        const QList<QByteArray> dayMonthYear = words[1].split('-');
        if (dayMonthYear.size() != 3)
            return std::nullopt;
        const auto day = number(dayMonthYear[0], 2, 2), shortYear = number(dayMonthYear[2], 2, 2);
        if (!day || !shortYear)
            return std::nullopt;
        // With now in 2025, "94" gives 2094, which lies past 2075 and becomes 1994, while "30"
        // gives 2030 and is kept.
        int year = now.date().year() / 100 * 100 + *shortYear;
        if (year > now.date().year() + 50)
            year -= 100;
        return moment(year, monthOf(dayMonthYear[1]), *day, words[2]);
    }
    // "Sun Nov  6 08:49:37 1994"
    if (words.size() == 5 && isDayName(words[0], false)) {
        // The asctime day may have one digit because its padding space was removed by simplified.
        const auto day = number(words[2], 1, 2), year = number(words[4], 4, 4);
        if (!day || !year)
            return std::nullopt;
        return moment(*year, monthOf(words[1]), *day, words[3]);
    }
    return std::nullopt;
}
