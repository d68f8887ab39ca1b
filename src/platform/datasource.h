#pragma once
// ODBC data-source records, kept in the registry store under
// R\Software\ODBC\ODBC.INI\<name>, where R is HKEY_USERS\.DEFAULT for OS
// family "A" and HKEY_CURRENT_USER otherwise.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

struct DataSourceRecord {
    QString name, dbq, driver, fil, uid, systemdb, server, database;
    qint32 driverId = 0, safeTransactions = 0;
    int port = 0;

    // An Access-driver record: opens the file named by dbq.
    bool isAccess() const;
    // A server record (Server, Database, optional Port).
    bool isServer() const;
};

// The record under the family's root, else under the other root; nullopt when
// neither holds the key.
std::optional<DataSourceRecord> read_data_source(const QString &name, const QString &osFamily = {});

// Writes the Access record and its "ODBC Data Sources" entry.
void write_access_data_source(const QString &name, const QString &dbq, const QString &systemdb,
                              const QString &osFamily);

// Writes a server record: Driver "PostgreSQL", Server, Port, Database, UID.
// The password is never part of it (see db::Connection::open).
void write_server_data_source(const QString &name, const QString &server, int port, const QString &database,
                              const QString &uid, const QString &osFamily);

// Gives the record at the full key path the driver values of an Access record.
void make_access_record(const QString &key);

// DBQ of the record as the main window reads it; empty when missing.
QString data_source_dbq(const QString &name, const QString &osFamily);

// Where the record's account set is, as captions show it: DBQ for a file,
// "server:port/database" for a server record.
QString data_source_location(const QString &name, const QString &osFamily);

} // namespace platform
