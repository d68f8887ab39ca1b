/*
 * Gives a SQLite connection scalar functions for dates, conversions, numbers and text, and one
 * aggregate that sums money exactly. The scalar callbacks read their arguments through small
 * helpers, compute with Qt and common types, and set a result or an error on the SQLite context.
 * The aggregate keeps its running sum in memory that SQLite holds between its step and its final
 * call. Registration belongs to one connection handle, so it has to run on each connection before
 * a statement there uses these names. Apart from that, the end builds bracketed character classes
 * from predicates on code points and keeps three of them for reuse.
 */
#include "db/sqlfunctions.h"

#include "common/dates.h"
#include "common/money.h"
#include "common/numbers.h"
#include "common/textlimit.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <sqlite3.h>

namespace db {

namespace {

QString argText(sqlite3_value *v)
{
    // The text is asked for before the byte count: this call may convert the value to UTF-8, and
    // sqlite3_value_bytes then counts that form. SQL NULL comes out as a null QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

bool isNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// A null QString becomes empty text here and not SQL NULL, since constData() of a QByteArray is no
// null pointer. A callback that means NULL has to set it itself.
void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; u is gone when this returns.
    sqlite3_result_text(ctx, u.constData(), u.size(), SQLITE_TRANSIENT);
}

// Stored numbers are taken as they are; text and blobs go through leading_number. NULL would take
// the text path too, so callers test for it first.
double argNumber(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default:
        return common::leading_number(argText(v));
    }
}

// Tries the strict full form first, then a date by parse_date with a looser time after the first
// space: "9:05" fails as h:m:s and is read as h:m. A missing or unreadable time means midnight.
// Without a valid date the result is invalid, which the callers answer with NULL.
QDateTime argDateTime(sqlite3_value *v)
{
    const QString s = argText(v).trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (dt.isValid())
        return dt;
    const QDate d = common::parse_date(s);
    if (!d.isValid())
        return {};
    const int space = s.indexOf(QLatin1Char(' '));
    QTime t(0, 0);
    if (space > 0) {
        const QString ts = s.mid(space + 1).trimmed();
        QTime parsed = QTime::fromString(ts, QStringLiteral("h:m:s"));
        if (!parsed.isValid())
            parsed = QTime::fromString(ts, QStringLiteral("h:m"));
        if (parsed.isValid())
            t = parsed;
    }
    return QDateTime(d, t);
}

// The interval codes of datepart/datediff/dateadd.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second, Bad };

// Case and outer blanks do not matter. Note that "m" is the month and "n" the minute. Unknown
// codes, and a NULL code read as empty text, end as Bad, which the callers turn into an SQL error.
Interval interval(const QString &code)
{
    const QString c = code.trimmed().toLower();
    if (c == QLatin1String("yyyy")) return Interval::Year;
    if (c == QLatin1String("q")) return Interval::Quarter;
    if (c == QLatin1String("m")) return Interval::Month;
    if (c == QLatin1String("y")) return Interval::DayOfYear;
    if (c == QLatin1String("d")) return Interval::Day;
    if (c == QLatin1String("w")) return Interval::Weekday;
    if (c == QLatin1String("ww")) return Interval::Week;
    if (c == QLatin1String("h")) return Interval::Hour;
    if (c == QLatin1String("n")) return Interval::Minute;
    if (c == QLatin1String("s")) return Interval::Second;
    return Interval::Bad;
}

int weekOfYear(const QDate &d)
{
    // Week 1 is the week of 1 January, weeks starting on Sunday.
    const QDate jan1(d.year(), 1, 1);
    const int offset = jan1.dayOfWeek() % 7; // Sunday -> 0
    // 1 January 2022 was a Saturday, so the offset is 6: that day gives (0 + 6) / 7 + 1 = 1, and
    // Sunday the 2nd gives (1 + 6) / 7 + 1 = 2.
    return (d.dayOfYear() - 1 + offset) / 7 + 1;
}

void fnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, argNumber(argv[0]));
}

// Shared by year, month, day and datepart. The value is tested before the interval, so a NULL or
// unreadable date gives NULL even with an unknown code.
void fnDatePartOf(sqlite3_context *ctx, Interval what, sqlite3_value *v)
{
    if (isNull(v)) return sqlite3_result_null(ctx);
    const QDateTime dt = argDateTime(v);
    if (!dt.isValid()) return sqlite3_result_null(ctx);
    const QDate d = dt.date();
    const QTime t = dt.time();
    int r = 0;
    switch (what) {
    case Interval::Year: r = d.year(); break;
    case Interval::Quarter: r = (d.month() - 1) / 3 + 1; break;
    case Interval::Month: r = d.month(); break;
    case Interval::DayOfYear: r = d.dayOfYear(); break;
    case Interval::Day: r = d.day(); break;
    // Qt numbers Monday 1 to Sunday 7; this turns it into Sunday 1 to Saturday 7.
    case Interval::Weekday: r = d.dayOfWeek() % 7 + 1; break;
    case Interval::Week: r = weekOfYear(d); break;
    case Interval::Hour: r = t.hour(); break;
    case Interval::Minute: r = t.minute(); break;
    case Interval::Second: r = t.second(); break;
    case Interval::Bad: return sqlite3_result_error(ctx, "datepart: unknown interval", -1);
    }
    sqlite3_result_int(ctx, r);
}

void fnYear(sqlite3_context *ctx, int, sqlite3_value **argv) { fnDatePartOf(ctx, Interval::Year, argv[0]); }
void fnMonth(sqlite3_context *ctx, int, sqlite3_value **argv) { fnDatePartOf(ctx, Interval::Month, argv[0]); }
void fnDay(sqlite3_context *ctx, int, sqlite3_value **argv) { fnDatePartOf(ctx, Interval::Day, argv[0]); }
void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    fnDatePartOf(ctx, interval(argText(argv[0])), argv[1]);
}

// Counts from the first date to the second, negative when the second is earlier. Years, quarters,
// months and days count calendar boundaries crossed: 31 December to 1 January is one of each.
// Weeks, hours and minutes are elapsed time divided down, so 10:59 to 11:01 is 0 hours.
void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    const QDateTime a = argDateTime(argv[1]);
    const QDateTime b = argDateTime(argv[2]);
    if (!a.isValid() || !b.isValid()) return sqlite3_result_null(ctx);
    qint64 r = 0;
    switch (interval(argText(argv[0]))) {
    case Interval::Year: r = b.date().year() - a.date().year(); break;
    case Interval::Quarter:
        // Numbers the quarters through the years so that they subtract: November 2023 is 2023 * 4
        // + 3 = 8095 and February 2024 is 8096, a difference of 1.
        r = (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
        break;
    case Interval::Month: r = (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month()); break;
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: r = a.date().daysTo(b.date()); break;
    case Interval::Week: r = a.date().daysTo(b.date()) / 7; break;
    case Interval::Hour: r = a.secsTo(b) / 3600; break;
    case Interval::Minute: r = a.secsTo(b) / 60; break;
    case Interval::Second: r = a.secsTo(b); break;
    case Interval::Bad: return sqlite3_result_error(ctx, "datediff: unknown interval", -1);
    }
    sqlite3_result_int64(ctx, r);
}

void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    const QDateTime dt = argDateTime(argv[2]);
    if (!dt.isValid()) return sqlite3_result_null(ctx);
    // The cast drops a fraction toward zero: 1.9 adds 1 and -1.9 takes 1 away.
    const qint64 n = static_cast<qint64>(argNumber(argv[1]));
    // The shape of the input decides the shape of the result. A date without a time stays one even
    // when hours are added: 1 May plus 30 hours gives 2 May alone.
    const bool hasTime = argText(argv[2]).trimmed().contains(QLatin1Char(':'));
    QDateTime r;
    switch (interval(argText(argv[0]))) {
    case Interval::Year: r = dt.addYears(int(n)); break;
    case Interval::Quarter: r = dt.addMonths(int(n * 3)); break;
    // Qt moves a day that the target month lacks to that month's last day: 31 January 2024 plus
    // one month is 29 February. Quarters and years follow the same rule.
    case Interval::Month: r = dt.addMonths(int(n)); break;
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: r = dt.addDays(n); break;
    case Interval::Week: r = dt.addDays(n * 7); break;
    case Interval::Hour: r = dt.addSecs(n * 3600); break;
    case Interval::Minute: r = dt.addSecs(n * 60); break;
    case Interval::Second: r = dt.addSecs(n); break;
    case Interval::Bad: return sqlite3_result_error(ctx, "dateadd: unknown interval", -1);
    }
    resultText(ctx, hasTime ? common::iso_datetime(r) : common::iso_date(r.date()));
}

// Hands the first value that applies back with its SQLite type kept. With one argument a NULL
// becomes the integer 0.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!isNull(argv[0]))
        return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_int(ctx, 0);
}

void fnCStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    // Numbers are written by plain_number, because SQLite's own conversion would write a real 5 as
    // 5.0.
    case SQLITE_FLOAT: return resultText(ctx, common::plain_number(sqlite3_value_double(argv[0])));
    default: return resultText(ctx, argText(argv[0]));
    }
}

void fnCDbl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, argNumber(argv[0]));
}

void fnCInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Conversion to an integer sends an exact half to the even number.
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // 2.5 gives 2 and 3.5 gives 4.
    sqlite3_result_int64(ctx, qint64(common::round_to(argNumber(argv[0]), 0, common::Rounding::HalfEven)));
}

void fnInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // Rounds down, so -2.5 gives -3, where fix gives -2.
    sqlite3_result_int64(ctx, qint64(std::floor(argNumber(argv[0]))));
}

void fnFix(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // Cuts toward zero, so it differs from int for negative fractions.
    sqlite3_result_int64(ctx, qint64(std::trunc(argNumber(argv[0]))));
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // Counts UTF-16 units, the same units mid counts in, so lengths and positions agree. A
    // character above U+FFFF counts as two.
    sqlite3_result_int(ctx, int(argText(argv[0]).size()));
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const QString s = argText(argv[0]);
    // SQL positions begin at 1 and a smaller start is taken as 1. For "abcdef" from 3 with length
    // 2 the start is 2 and the result "cd".
    const int start = qMax(1, sqlite3_value_int(argv[1])) - 1;
    // A negative length is raised to 0, since QString::mid would take -1 as everything to the end.
    resultText(ctx, argc > 2 ? s.mid(start, qMax(0, sqlite3_value_int(argv[2]))) : s.mid(start));
}

void fnFormat(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    resultText(ctx, common::format_number(argNumber(argv[0]), argText(argv[1])));
}

void fnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, common::iso_datetime(QDateTime::currentDateTime()));
}

void fnUcase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    // QString also changes letters outside ASCII, which SQLite's built-in upper leaves alone by
    // default.
    resultText(ctx, argText(argv[0]).toUpper());
}

void fnLcase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toLower());
}

// money_units(x): the sum of x as whole ten-thousandths, each value counted
// as a grid's totals row counts its cell (four decimals, ties to even on its
// decimal digits), in one pass. Most values are rounded in binary; only one
// within a hair of a tie, or too large for a double to hold its fourth
// decimal exactly (from 10^8 on), goes the decimal way. Beyond the money range it fails, and the
// caller sums the doubles.
struct UnitsSum {
    common::Money sum;
    bool failed = false;
};
// SQLite hands the accumulator over zero-filled: a sum of 0, not failed.
static_assert(std::is_trivially_copyable_v<UnitsSum>);

void moneyUnitsStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The first call for a group allocates the accumulator and later calls return the same one; it
    // is null when memory runs out. After a failure the remaining rows are skipped.
    auto *acc = static_cast<UnitsSum *>(sqlite3_aggregate_context(ctx, sizeof(UnitsSum)));
    if (!acc || acc->failed)
        return;
    sqlite3_value *v = argv[0];
    // An exception must not travel through SQLite's C code, so whatever the money type throws is
    // caught here and kept as a flag for the final call.
    try {
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return;
        case SQLITE_INTEGER: {
            const sqlite3_int64 i = sqlite3_value_int64(v);
            acc->sum += common::Money::fromDouble(double(i), common::Rounding::HalfEven);
            return;
        }
        case SQLITE_FLOAT: {
            const double x = sqlite3_value_double(v);
            const double scaled = x * double(common::Money::kScale);
            const double whole = std::nearbyint(scaled);
            // 12.34567 scales to about 123456.7, lies 0.3 from 123457 and is added as that.
            // 0.00005 scales to about 0.5, too near a tie, and goes to fromDouble. Values that
            // pass are no ties, so nearbyint's treatment of ties has no effect, and the bound
            // keeps the cast to qint64 in range.
            if (std::isfinite(scaled) && std::fabs(scaled) < 1e12 && std::fabs(scaled - whole) < 0.499) {
                acc->sum += common::Money::fromUnits(qint64(whole));
                return;
            }
            acc->sum += common::Money::fromDouble(x, common::Rounding::HalfEven);
            return;
        }
        default:
            acc->sum += common::Money::fromText(argText(v), common::Rounding::HalfEven);
            return;
        }
    } catch (const std::exception &) {
        acc->failed = true;
    }
}

void moneyUnitsFinal(sqlite3_context *ctx)
{
    // A size of 0 allocates nothing: the pointer is null when no row was stepped, and the sum of
    // no rows is 0, not NULL.
    auto *acc = static_cast<UnitsSum *>(sqlite3_aggregate_context(ctx, 0));
    if (!acc)
        return sqlite3_result_int64(ctx, 0);
    if (acc->failed)
        return sqlite3_result_error(ctx, "money_units: beyond the money range", -1);
    // The result is in ten-thousandths: 1.5 and 2.25 give 37500.
    sqlite3_result_int64(ctx, acc->sum.units());
}

// A text as common::storable_text would bind it, from its stored bytes (the
// driver would read U+FFFE, U+FFFF and broken UTF-8 as U+FFFD before any
// test could see them); any other value as it is.
void fnStorableText(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
        return sqlite3_result_value(ctx, argv[0]);
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    QByteArray mended;
    // When storable_utf8 returns false the argument itself is handed back, and mended is left
    // unused.
    if (!p || !common::storable_utf8(p, sqlite3_value_bytes(argv[0]), mended))
        return sqlite3_result_value(ctx, argv[0]);
    sqlite3_result_text(ctx, mended.constData(), int(mended.size()), SQLITE_TRANSIENT);
}

// Whether storable_text changes any of its text arguments: a row is tested
// once for every column of its table, without a text made of each.
void fnMendsAny(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Stops at the first text that needs mending. Numbers, blobs and NULL are passed over, and no
    // arguments at all give 0.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) != SQLITE_TEXT)
            continue;
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        if (p && !common::utf8_storable_as_is(p, sqlite3_value_bytes(argv[i])))
            return sqlite3_result_int(ctx, 1);
    }
    sqlite3_result_int(ctx, 0);
}

using Fn = void (*)(sqlite3_context *, int, sqlite3_value **);

void add(sqlite3 *h, const char *name, int argc, Fn fn, bool deterministic = true)
{
    // The deterministic flag lets SQLite compute a call with constant arguments once and allows
    // the function in indexes, so it fits only functions whose result depends on their arguments
    // alone.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(h, name, argc, flags, nullptr, fn, nullptr, nullptr, nullptr);
}

} // namespace

void register_sql_functions(sqlite3 *h)
{
    add(h, "val", 1, fnVal);
    add(h, "year", 1, fnYear);
    add(h, "month", 1, fnMonth);
    add(h, "day", 1, fnDay);
    add(h, "datepart", 2, fnDatePart);
    add(h, "datediff", 3, fnDateDiff);
    add(h, "dateadd", 3, fnDateAdd);
    // SQLite tells functions apart by name and argument count, so an optional argument takes two
    // registrations with the same callback, which looks at argc. mid does likewise.
    add(h, "nz", 1, fnNz);
    add(h, "nz", 2, fnNz);
    add(h, "cstr", 1, fnCStr);
    add(h, "cdbl", 1, fnCDbl);
    add(h, "cint", 1, fnCInt);
    add(h, "clng", 1, fnCInt);
    add(h, "int", 1, fnInt);
    add(h, "fix", 1, fnFix);
    add(h, "len", 1, fnLen);
    add(h, "mid", 2, fnMid);
    add(h, "mid", 3, fnMid);
    add(h, "format", 2, fnFormat);
    // Left non-deterministic because it reads the clock on each call.
    add(h, "now", 0, fnNow, false);
    add(h, "ucase", 1, fnUcase);
    add(h, "lcase", 1, fnLcase);
    add(h, "storable_text", 1, fnStorableText);
    // The count of -1 accepts any number of arguments, up to SQLite's own limit.
    add(h, "mends_any", -1, fnMendsAny);
    // An aggregate passes null for the scalar callback and gives a step and a final function
    // instead, which add() has no parameters for.
    sqlite3_create_function_v2(h, "money_units", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               moneyUnitsStep, moneyUnitsFinal, nullptr);
}

QString character_class_sql(bool (*in)(char32_t))
{
    const auto escaped = [](char32_t c) {
        return c <= 0xFFFF ? QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'))
                           : QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
    };
    QString ranges;
    char32_t first = 0;
    // Begins at 1 because 0 in first means that no run is open. The loop goes one past the last
    // code point, U+10FFFF, so that a run reaching it is still closed.
    for (char32_t c = 1; c <= 0x110000; ++c) {
        // Surrogates are no characters of their own; they never reach the predicate and they end
        // an open run.
        const bool taken = c < 0x110000 && (c < 0xD800 || c > 0xDFFF) && in(c);
        if (taken && !first)
            first = c;
        if (!taken && first) {
            ranges += escaped(first);
            if (c - 1 != first)
                ranges += QLatin1Char('-') + escaped(c - 1);
            first = 0;
        }
    }
    return QLatin1Char('[') + ranges + QLatin1Char(']');
}

const QString &unstorable_class_sql()
{
    // Built on the first call, as the walk covers over a million code points, and kept for the
    // process. C++ makes this initialisation happen once even when threads arrive together.
    static const QString pattern = character_class_sql(common::is_unstorable);
    return pattern;
}

const QString &blank_class_sql()
{
    static const QString pattern = character_class_sql(common::is_blank);
    return pattern;
}

const QString &blank_control_class_sql()
{
    static const QString pattern = character_class_sql(common::is_blank_control);
    return pattern;
}

} // namespace db
