#pragma once
// Emptying whole groups of tables of the current account set, so that a new
// company or a new period starts from clean tables; the head office, the
// administrator and the login "w" stay, and the master data unless chosen.
#include "db/outcome.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace admin {

// The four groups, in the order a run takes them: 业务数据 (Check1),
// 产品维护 (Check22), 银行维护 (Check23), 基本数据 (Check2).
enum class InitGroup { Business, Products, Banks, Basic };

// The tables a group deletes from, in the order it deletes them.
QStringList group_tables(InitGroup group);

// Runs the ticked groups in the order above. Each group's deletes and its
// audit record are one transaction; a group that fails rolls back whole,
// leaves its error record and ends the run (the groups before it stay done).
// Done: "初始化结束！"; with no group ticked nothing is written.
db::Outcome initialise(db::Connection &conn, const QList<InitGroup> &ticked);

// The question the window asks once before a run; its default is 否.
inline constexpr const char *kInitQuestion = "初始化将删除所选数据，删除后不能恢复。确定要初始化吗？";
inline constexpr const char *kInitRight = "1049";

// The counterparty export: program folder + "/tmp/yh.ini", one line per
// counterparty with ",value" for every column but the row's own number.
// An empty table leaves an existing file as it is. Done: "ok".
QString counterparty_export_file();
db::Outcome export_counterparties(db::Connection &conn, const QString &path);

} // namespace admin
