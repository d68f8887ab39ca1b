#pragma once
// A query's whole result as a grid binds it: the column names, then the rows.
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace db {
class Connection;
}

namespace shell {

struct QueryRows {
    QStringList headings;
    QVector<QVariantList> rows;
};

QueryRows query_rows(db::Connection &conn, const QString &sql, const QVariantList &params = {});

} // namespace shell
