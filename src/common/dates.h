#pragma once
// Dates as the program writes them into SQL and columns: year-month-day text
// with a four-digit year.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace common {

QString iso_date(const QDate &date);             // "yyyy-MM-dd"
QString iso_datetime(const QDateTime &dateTime); // "yyyy-MM-dd hh:mm:ss"

// Today's date as the program reads it: the clock's, unless a day was fixed.
// The test main fixes the run's day, so a run that crosses midnight sees one
// day in the windows and in the tests; the program itself never fixes it.
QDate today();
QString today_iso();
void fix_today(const QDate &day); // an invalid date reads the clock again

// Accepts "yyyy-M-d" with '-', '/' or '.' between the parts (leading zeros
// optional) and ignores a trailing " hh:mm[:ss]". Anything else is an invalid date.
QDate parse_date(QStringView text);

} // namespace common
