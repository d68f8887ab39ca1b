// The driver's connect is libpq's PQconnectdb, and its set-up statements go
// through PQexec, both named from the driver's plugin: the program defines
// them (exported from every program and library that links the database
// layer, src/db/CMakeLists.txt), so the plugin's calls come here, where the
// session handed over on this thread is taken and what the driver asks of
// it while it sets it up is answered from the session itself.
#include "db/session/handover.h"

#include <QByteArray>

#include <libpq-fe.h>

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace db {

namespace {

thread_local PGconn *handed = nullptr;
// Taken by the driver, which is setting it up.
thread_local PGconn *settingUp = nullptr;

PGresult *commandDone(PGconn *pg)
{
    return PQmakeEmptyPGresult(pg, PGRES_COMMAND_OK);
}

// One row of one text column.
PGresult *oneValue(PGconn *pg, const char *column, const QByteArrayView value)
{
    PGresult *r = PQmakeEmptyPGresult(pg, PGRES_TUPLES_OK);
    PGresAttDesc attribute{const_cast<char *>(column), 0, 0, 0, 25 /* text */, -1, -1};
    if (r && PQsetResultAttrs(r, 1, &attribute) && PQsetvalue(r, 0, 0, const_cast<char *>(value.data()), int(value.size())))
        return r;
    PQclear(r);
    return nullptr;
}

bool reported(PGconn *pg, const char *parameter, const char *begins)
{
    const char *value = PQparameterStatus(pg, parameter);
    return value && qstrnicmp(value, begins, qstrlen(begins)) == 0;
}

// The driver's own statement, answered from what the session reported at
// its sign-in; null where the session is not so (then it goes to the server).
PGresult *answeredAlready(PGconn *pg, const char *query)
{
    if (std::strcmp(query, "SELECT version()") == 0) {
        const char *version = PQparameterStatus(pg, "server_version");
        return version ? oneValue(pg, "version", QByteArray("PostgreSQL ").append(version)) : nullptr;
    }
    // The literal '\\' reads as one backslash only without standard strings.
    if (std::strcmp(query, "SELECT '\\\\' x") == 0)
        return oneValue(pg, "x", reported(pg, "standard_conforming_strings", "on") ? "\\\\" : "\\");
    if (std::strcmp(query, "SET CLIENT_ENCODING TO 'UNICODE'") == 0)
        return reported(pg, "client_encoding", "UTF8") ? commandDone(pg) : nullptr;
    if (std::strcmp(query, "SET DATESTYLE TO 'ISO'") == 0)
        return reported(pg, "DateStyle", "ISO") ? commandDone(pg) : nullptr;
    // Not reported by the server: sent with the sign-in by every session the
    // program makes.
    if (std::strcmp(query, "SET bytea_output TO escape") == 0)
        return commandDone(pg);
    return nullptr;
}

using Exec = PGresult *(*)(PGconn *, const char *);

Exec libpqExec()
{
    static const Exec exec = reinterpret_cast<Exec>(::dlsym(RTLD_NEXT, "PQexec"));
    return exec;
}

} // namespace

HandOver::HandOver(PGconn *session) : m_session(session)
{
    handed = session;
}

HandOver::~HandOver()
{
    // Not taken: still the caller's.
    if (handed == m_session)
        handed = nullptr;
    if (settingUp == m_session)
        settingUp = nullptr;
}

bool HandOver::taken() const
{
    return handed != m_session;
}

} // namespace db

extern "C" PGconn *PQconnectdb(const char *conninfo)
{
    if (PGconn *session = std::exchange(db::handed, nullptr)) {
        db::settingUp = session;
        return session;
    }
    // A connection string in place of a database name is read as one.
    const char *keys[] = {"dbname", nullptr};
    const char *values[] = {conninfo, nullptr};
    return PQconnectdbParams(keys, values, 1);
}

extern "C" PGresult *PQexec(PGconn *conn, const char *query)
{
    if (conn && conn == db::settingUp && query)
        if (PGresult *r = db::answeredAlready(conn, query))
            return r;
    const db::Exec exec = db::libpqExec();
    return exec ? exec(conn, query) : nullptr;
}
