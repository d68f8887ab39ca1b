#pragma once
// What SQLite does for the statements an engine call runs: each statement
// that reads a table (select, update, delete) with the steps of its query
// plan ("SEARCH c_jh USING INDEX …", "SCAN rz"), values as bound.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace db {
class Connection;
}

namespace testsupport {

struct StatementPlan {
    QString sql;
    QStringList steps;
    // A step that reads the whole table, not a range of one of its indexes.
    bool scans(const QString &table) const;
};

std::vector<StatementPlan> query_plans(db::Connection &conn, const std::function<void()> &work);

} // namespace testsupport
