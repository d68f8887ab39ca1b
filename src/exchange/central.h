#pragma once
// The central server: where a branch finds it, the tables the exchange
// writes there, and the role it signs in with.
#include "db/connection.h"

#include <QString>
#include <QStringList>

namespace exchange {

// The central server as the installation configures it (group [central]:
// host, port, database, uid; pwd only in the user's own trevanta.conf).
struct CentralSettings {
    QString host, database, user, password;
    int port = 5432;
};
CentralSettings central_settings();

// The connection string of the settings; empty with `why` set when a value
// is missing (the password has no default anywhere).
QString central_connection_string(const CentralSettings &settings, QString *why);

// The central tables: every exchanged table with the columns of the account
// set `model` (names and kinds) but those that never leave a branch, and the
// branch (分支) whose row it is; the key unique per branch and not null; the
// branch register, its two functions and the row-level policies. Runs again on
// an existing central database, it adds what is missing and changes nothing
// else. PostgreSQL statements.
QStringList central_schema(db::Connection &model);

// Makes or brings up to date the central tables on `server` (a PostgreSQL
// superuser or owner's connection) and makes `role` the branch of
// organisation code `orgCode`: it may read, add and change only its own rows
// of the uploaded tables and the purchase lines (row-level security), read
// the products and change their flag. A code that another role holds is
// refused. The role is made with `password` when it does not exist; an
// existing role keeps its own.
void create_central(db::Connection &server, db::Connection &model, const QString &role, const QString &password,
                    const QString &orgCode);

// Frees organisation code `orgCode` at the central server (`server`: the
// owner's connection): the next account set that exchanges under it claims
// it. For the head office, when an account set claimed a code that is not
// its own. A code that no branch holds is an error.
struct Release {
    QString login;   // the branch's role
    bool wasClaimed; // false: no account set had claimed it
};
Release release_branch(db::Connection &server, const QString &orgCode);

} // namespace exchange
