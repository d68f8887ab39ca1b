/*
 * Keeps the day of the first call and hands it out, as a date or as text.
 */
#include "test_clock.h"

#include "common/dates.h"

namespace testsupport {

QDate test_today()
{
    static const QDate day = QDate::currentDate();
    return day;
}

QString test_today_iso()
{
    return common::iso_date(test_today());
}

} // namespace testsupport
