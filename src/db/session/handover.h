#pragma once
// The server's driver (Qt's QPSQL) makes its connection itself, with
// PQconnectdb. The program's sessions are made by the hosts' question
// instead (hosts.h: polled, stoppable, with the program's own options), and
// the session that answered is handed to the driver as the connection it
// makes: one sign-in per connect.
struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

// While it lives, the driver's next connect on this thread takes `session`
// rather than making one (the driver owns it from then on). A connect of
// the driver without one connects as libpq does.
class HandOver {
public:
    explicit HandOver(PGconn *session);
    ~HandOver();
    HandOver(const HandOver &) = delete;
    HandOver &operator=(const HandOver &) = delete;
    // Whether the driver took it.
    bool taken() const;

private:
    PGconn *m_session;
};

} // namespace db
