#pragma once
// Cancel requests to the server: sent from threads of their own, so that a
// server that does not answer holds up nothing; and the deadline of a
// statement that waits for rows, after which its request is sent.
#include <QtGlobal>

struct pg_conn;
typedef struct pg_conn PGconn;
struct pg_cancel;
typedef struct pg_cancel PGcancel;

namespace db {

// Asks the server to cancel what the session of `cancel` (PQgetCancel's,
// taken and freed here) runs now. Nothing waits for the request.
void cancel_on_server(PGcancel *cancel);

// The lock deadline of one statement on `pg`: its cancel request is sent
// once `ms` have passed. Ended by fired() on the statement's own step,
// behind the wait window, never on the window's thread.
class WaitDeadline {
public:
    WaitDeadline(PGconn *pg, qint64 ms);
    ~WaitDeadline();
    WaitDeadline(const WaitDeadline &) = delete;
    WaitDeadline &operator=(const WaitDeadline &) = delete;
    // Read once the statement has returned: whether it was cancelled; ends the watch.
    bool fired();

private:
    PGconn *m_pg;
    PGcancel *m_cancel = nullptr;
    quint64 m_ticket = 0;
};

} // namespace db
