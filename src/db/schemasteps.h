#pragma once
// The account set's schema steps: db/schema/NNN-*.sql with the matching
// db/seed/NNN-*.sql, compiled in, and the step a set records (db/dialect.h
// says where). The upgrade runs them (db/upgrade/schema.h).
#include "db/error.h"

#include <QList>
#include <QString>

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

} // namespace db
