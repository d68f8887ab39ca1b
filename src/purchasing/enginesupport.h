#pragma once
// Small pieces the purchasing engines share: what a write does after a
// failed transaction, and reading one text column of a query.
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

// After the rollback: frees shared recordset 1 if a failed step left it open
// (the audit writer needs it) and appends the error record. A second failure
// here is swallowed: the first one is what the user is told.
void record_failure(const QString &event, const QString &detail, qint16 mark);

// Frees shared recordset 1 when a failed step left it open; what a write
// does before db::retrying runs it again.
void free_shared_recordset();

// The trimmed texts of the query's first column, in the order read.
QStringList trimmed_texts(db::Connection &conn, const QString &sql, const QVariantList &params = {});

} // namespace purchasing
