#pragma once
// Small pieces the purchasing engines share: reading one text column of a query.
#include "db/error.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <exception>

namespace db {
class Connection;
}

namespace purchasing {

using db::error_text;

// The trimmed texts of the query's first column, in the order read.
QStringList trimmed_texts(db::Connection &conn, const QString &sql, const QVariantList &params = {});

} // namespace purchasing
