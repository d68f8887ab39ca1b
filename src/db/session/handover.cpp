// The driver's connect is libpq's PQconnectdb, named from the driver's
// plugin: the program defines it (exported from every program and library
// that links the database layer, src/db/CMakeLists.txt), so the plugin's
// call comes here, where the session handed over on this thread is taken.
#include "db/session/handover.h"

#include <libpq-fe.h>

#include <utility>

namespace db {

namespace {

thread_local PGconn *handed = nullptr;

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
}

bool HandOver::taken() const
{
    return handed != m_session;
}

} // namespace db

extern "C" PGconn *PQconnectdb(const char *conninfo)
{
    if (PGconn *session = std::exchange(db::handed, nullptr))
        return session;
    // A connection string in place of a database name is read as one.
    const char *keys[] = {"dbname", nullptr};
    const char *values[] = {conninfo, nullptr};
    return PQconnectdbParams(keys, values, 1);
}
