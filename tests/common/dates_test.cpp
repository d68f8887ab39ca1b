/*
 * Pins how dates are written as ISO text, how typed dates are read back, and which day counts as
 * today. The fixed day is state shared by the whole test process, so the one test that clears it
 * has to put it back.
 */
#include "common/dates.h"
#include "test_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Dates, IsoText)
{
    EXPECT_EQ(common::iso_date(QDate(2001, 12, 31)), u"2001-12-31");
    EXPECT_EQ(common::iso_date(QDate(2001, 1, 2)), u"2001-01-02");
    EXPECT_EQ(common::iso_datetime(QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5))), u"2001-01-02 03:04:05");
    EXPECT_EQ(common::iso_datetime(QDateTime(QDate(2001, 1, 2), QTime(23, 59, 59))), u"2001-01-02 23:59:59");
}

// Passing a null QDate to fix_today releases the fixed day. It is fixed again before the last
// check, so later tests see the run's day whatever the outcome.
TEST(Dates, TodayIsTheRunsDayOrTheCurrentDate)
{
    // The test main fixes the run's day; the program reads it as today.
    EXPECT_EQ(common::today(), testsupport::test_today());
    EXPECT_EQ(common::parse_date(common::today_iso()), testsupport::test_today());

    // With no day fixed, today is the clock's.
    common::fix_today(QDate());
    // The clock is read on both sides of the call because midnight may pass in between; either day
    // is then right.
    const QDate before = QDate::currentDate();
    const QDate today = common::parse_date(common::today_iso());
    const QDate after = QDate::currentDate();
    common::fix_today(testsupport::test_today());
    EXPECT_TRUE(today == before || today == after) << today.toString(Qt::ISODate).toStdString();
}

TEST(Dates, ParseAcceptsTheProgramsShapes)
{
    // One-digit months and days are accepted, surrounding blanks are ignored, and a time of day is
    // read but dropped.
    const struct {
        const char *text;
        QDate expected;
    } cases[] = {
        {"2001-12-31", QDate(2001, 12, 31)},
        {"  2001-1-2  ", QDate(2001, 1, 2)},
        {"2001/1/2", QDate(2001, 1, 2)},
        {"2001.01.02", QDate(2001, 1, 2)},
        {"2001-01-02 10:30", QDate(2001, 1, 2)},
        {"2001-01-02 10:30:59", QDate(2001, 1, 2)},
        {"2001/1/2 9:05", QDate(2001, 1, 2)},
        {"2000-02-29", QDate(2000, 2, 29)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::parse_date(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(Dates, ParseRefusesEverythingElse)
{
    // The shape alone is not enough: 1900-02-29 is well formed, but 1900 was no leap year, unlike
    // 2000 above. A refusal comes back as an invalid QDate.
    const char *cases[] = {
        "",
        "   ",
        "2001-13-01",
        "2001-02-30",
        "1900-02-29",
        "01-01-02",
        "2001-01",
        "20010102",
        "2001-01/02",      // mixed separators
        "2001-01-02T10:30",
        "2001-01-02 10",
        "2001-01-02 x",
        "2001-001-02",
        "abcd-01-02",
        "12/31/2001",
    };
    for (const char *text : cases)
        EXPECT_FALSE(common::parse_date(QString::fromLatin1(text)).isValid()) << text;
}

} // namespace
