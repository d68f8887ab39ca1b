#include "dates.h"

#include <QRegularExpression>

#include <atomic>

namespace common {

QString iso_date(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString iso_datetime(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

namespace {

// The fixed day as a Julian day number, 0 when none is fixed; windows read it
// on the main thread and engines on workers.
std::atomic<qint64> g_fixedDay{0};

} // namespace

QDate today()
{
    const qint64 day = g_fixedDay.load(std::memory_order_relaxed);
    return day != 0 ? QDate::fromJulianDay(day) : QDate::currentDate();
}

QString today_iso()
{
    return iso_date(today());
}

void fix_today(const QDate &day)
{
    g_fixedDay.store(day.isValid() ? day.toJulianDay() : 0, std::memory_order_relaxed);
}

QDate parse_date(QStringView text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([0-9]{4})([-/.])([0-9]{1,2})\2([0-9]{1,2})(?: +[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.capturedView(1).toInt(), m.capturedView(3).toInt(), m.capturedView(4).toInt());
}

} // namespace common
