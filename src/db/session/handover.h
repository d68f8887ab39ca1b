#pragma once
// The server's driver (Qt's QPSQL) makes its connection itself, with
// PQconnectdb, and then sets it up with statements of its own (the server's
// version, the client encoding, the date style, bytea's output). The
// program's sessions are made by the hosts' question instead (hosts.h:
// polled, stoppable, with the program's own options and those settings
// sent with the sign-in), and the session that answered is handed to the
// driver as the connection it makes; what the driver would ask of it is
// answered from what the session already is: one sign-in per connect and no
// round trip more.
struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

// While it lives, the driver's next connect on this thread takes `session`
// rather than making one (the driver owns it from then on), and the
// driver's set-up statements on it are answered without a round trip where
// the session is already so. A connect of the driver without one connects
// as libpq does.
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
