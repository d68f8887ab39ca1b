#pragma once
// Account-set schema steps: db/schema/NNN-*.sql with the matching
// db/seed/NNN-*.sql, applied in order, each in its own transaction; the file
// records the last step it has (db/dialect.h says where).
#include "db/error.h"

#include <QList>
#include <QString>

#include <limits>

namespace db {

class Connection;

struct SchemaStep {
    int number = 0;
    QString name;       // "001-shell"
    QString schemaSql;
    QString seedSql;    // may be empty
};

QList<SchemaStep> schema_steps();
int latest_schema_version();
int schema_version(Connection &conn);
// The refusal of a set at `version`, newer than this program (Cause::TooNew).
Error newer_set_error(int version);
// Applies every step above the file's version, up to step `last`; returns
// how many ran. A file newer than this program is refused rather than touched.
int upgrade_schema(Connection &conn, int last = std::numeric_limits<int>::max());

} // namespace db
