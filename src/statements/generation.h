#pragma once
// The monthly purchase–sales–inventory statement of qm_jxc and of the older
// jxcbb: one generation for both. A month is replaced in one transaction by
// one INSERT … SELECT over the month's receipts, sales (and, in qm_jxc, stock
// adjustments and processing orders) with the rows carried from the previous
// month or, in January, from the previous December's year-start rows:
// one material row per material key, a subtotal per category and main
// category and one total row, numbered in the order of the material key.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace statements {

enum class Table { Current, Older }; // qm_jxc, jxcbb

QString table_name(Table table);
// The material key of the table, and its quantity columns from 年初数 on,
// each month column before its year-to-date column.
QStringList key_columns(Table table);
QStringList quantity_columns(Table table);

// The year-start marker of 库存数.
inline constexpr double kYearStartMark = 99999.999;

// Refused ("日期格式错误！") when either date is invalid, and when the row
// date lies outside the data month, whose statement it would otherwise mix
// with another month's.
db::Outcome check_dates(const QDate &dataMonth, const QDate &rowDate);

// Whether the month already holds rows other than year-start rows: the
// window asks whether to rebuild before anything is written.
bool month_generated(db::Connection &conn, Table table, const QDate &month);
// Every stored row of the month, year-start rows included (the answer No).
db::QueryRows stored_rows(db::Connection &conn, Table table, const QDate &month);

// Replaces the month of the row date (which check_dates has put inside the
// data month) in one transaction; Done carries "进销存生成ok!". The window
// has asked both questions before.
db::Outcome generate(db::Connection &conn, Table table, const QDate &dataMonth, const QDate &rowDate);

} // namespace statements
