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
QString today_iso();

// Accepts "yyyy-M-d" with '-', '/' or '.' between the parts (leading zeros
// optional) and ignores a trailing " hh:mm[:ss]". Anything else is an invalid date.
QDate parse_date(QStringView text);

} // namespace common
