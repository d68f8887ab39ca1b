#pragma once
// The suite's one clock: today's date, read once per test run. The test main
// fixes the program's day to it (common::fix_today), so a run that crosses
// midnight compares every date with the same day.
#include <QDate>
#include <QString>

namespace testsupport {

QDate test_today();
QString test_today_iso(); // "yyyy-MM-dd"

} // namespace testsupport
