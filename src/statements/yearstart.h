#pragma once
// The year-start rows of qm_jxc (库存数 99999.999), typed in Frm_inidata: they
// open the following January's statement.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <optional>

namespace db {
class Connection;
}

namespace statements {

// The entry boxes in the order they are checked (entrybox(0) … (10)), and the
// branch drop-down.
struct YearStartFields {
    QString code, name, spec, grade, klass, opening, colour, date, received, sold, supplier;
    QString branch;
};

// The year-start rows dated the 31 December before `today`'s year, every
// column in the table's order.
db::QueryRows year_start_rows(db::Connection &conn, const QDate &today);

// Adds a row; `serial` given: rewrites that row (NotFound when it is gone).
// Refused: an empty box ("不能为空！"), a date that is none, a number out of
// range. The supplier keeps the statement's four characters and the date is
// stored as ISO text.
db::Outcome save_year_start(db::Connection &conn, const YearStartFields &fields, std::optional<qint64> serial = {});

// Every field of a listed row, for 修改.
std::optional<YearStartFields> year_start_row(db::Connection &conn, qint64 serial);

} // namespace statements

namespace statements {

// The name of the one product whose code begins with the typed code; empty
// when none or several do.
QString product_name_for_code(db::Connection &conn, const QString &typedCode);

} // namespace statements
