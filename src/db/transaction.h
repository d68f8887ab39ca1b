#pragma once
#include "db/connection.h"
#include "db/error.h"

#include <QRandomGenerator>
#include <QThread>
#include <functional>

namespace db {

// A unit of work: rolls back when it goes out of scope uncommitted, so an
// early return or an exception never leaves a half-written document.
class Transaction {
public:
    explicit Transaction(Connection &conn) : m_conn(conn) { m_conn.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_conn.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        m_conn.commit();
        m_done = true;
    }
    void rollback()
    {
        m_done = true;
        m_conn.rollback();
    }

private:
    Connection &m_conn;
    bool m_done = false;
};

// Runs a write whose body opens, fills and commits its own db::Transaction,
// and runs it again when running it again cannot store anything twice:
// - the database gave it up because of another writer (Error::transient):
//   everything it did was rolled back, so the clerk never sees the clash;
// - the server connection was lost before anything of the write was handed
//   to it (a server restarted since the last statement): it runs once more
//   on the connection made again, and only when that connection works. What
//   was handed over may have arrived, and is told, never sent again.
// A body called inside a caller's transaction runs once, because only the
// outermost transaction can be run again. `beforeRetry` puts program state
// the failed attempt left behind back in order.
inline constexpr int kWriteAttempts = 8;

template <typename Body>
auto retrying(Connection &conn, Body &&body, const std::function<void()> &beforeRetry = {}) -> decltype(body())
{
    bool sentAgain = false;
    for (int attempt = 1;; ++attempt) {
        const qint64 handed = conn.handedOver();
        bool clashed = false;
        try {
            return body();
        } catch (const Error &e) {
            if (conn.inTransaction())
                throw;
            clashed = e.transient();
            if (clashed ? attempt >= kWriteAttempts : sentAgain || !conn.mayRunAgain(e, handed))
                throw;
            if (!clashed)
                sentAgain = true;
        }
        if (beforeRetry)
            beforeRetry();
        // Writers that clashed once would clash again in lockstep.
        if (clashed)
            QThread::msleep(QRandomGenerator::global()->bounded(5u, 20u) * unsigned(attempt));
    }
}

} // namespace db
