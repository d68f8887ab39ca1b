#pragma once
// The table registry g_ttn and the field registry g_jfn: what the query
// tools may read, and the two editors' writes. A registered source is used
// only when it is a plain name of a table or view the account set has; its
// columns are read from the database itself.
#include "querytools/condition.h"

#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QStringList>
#include <optional>

namespace db {
class Connection;
}

namespace querytools {

// The table or view a typed name means, as the database spells it; nothing
// when the name is not a plain identifier of one.
std::optional<QString> existing_source(db::Connection &conn, const QString &name);
// A table or view as the database spells it, with its columns in its own
// order and their kinds; nothing for a name existing_source refuses.
struct Source {
    QString name;
    QList<SourceColumn> columns;
};
std::optional<Source> find_source(db::Connection &conn, const QString &name);
// Its columns; throws db::Error (kNoSuchSource) where find_source finds none.
QList<SourceColumn> source_columns(db::Connection &conn, const QString &name);

// The registry for the table editor: i_id, c_tname, c_tcode, c_tfname.
db::QueryRows table_registry(db::Connection &conn);
// The registry for the field editor: 序号, 名称, 代号, 段名.
db::QueryRows table_registry_listing(db::Connection &conn);
// The tables the ad-hoc query offers: 序号, 名称.
db::QueryRows query_tables(db::Connection &conn);

// The trimmed c_tcode of the one row with the number; nothing otherwise.
std::optional<QString> registered_source(db::Connection &conn, int number);
// The number's registered columns (trimmed cfname) in id order.
QStringList registered_columns(db::Connection &conn, int number);
// The widths of the number's columns that have one (i_len above 0), in id order.
QList<int> registered_widths(db::Connection &conn, int number);

// A table registry row as typed in the editor's four boxes.
struct TableEntry {
    QString number; // id号
    QString name;   // 名称
    QString source; // 表名
    QString probe;  // 字段
};
// "save": adds the row when the number is not registered yet (Refused
// without a text when it is, or when the number box is empty).
db::Outcome save_table(db::Connection &conn, const TableEntry &typed);
// "change": rewrites the names of the number's row (Refused without a text
// when the number is not registered, or when the number box is empty).
db::Outcome change_table(db::Connection &conn, const TableEntry &typed);
// "save" of the field editor: the number's column list becomes `columns`,
// in that order, in one transaction; an empty list changes nothing.
db::Outcome save_columns(db::Connection &conn, int number, const QStringList &columns);

} // namespace querytools
