#pragma once
// Several statements read as of one moment, without holding back any
// writer: on a file a deferred BEGIN, whose first read fixes what every
// later one sees and which takes no write lock (in WAL mode another desk's
// writer commits meanwhile); on a server REPEATABLE READ READ ONLY, which
// waits for no writer either. It writes nothing and ends by rolling back.
//
// For a connection of its own (a worker's), outside any transaction: the
// connection's own transactions (db::Transaction) are writes, a file's
// BEGIN IMMEDIATE. A server connection lost inside the snapshot fails the
// statement that meets the loss, so no read goes on outside it.
#include "db/connection.h"
#include "db/error.h"

namespace db {

// A snapshot begun on conn by a statement, or ended: inside one, a read that
// meets a lost connection is the snapshot's and is told, never read again
// (db/statement.cpp decides).
void note_read_snapshot(const Connection &conn, bool open);

class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection &conn) : m_conn(conn)
    {
        if (m_conn.inTransaction())
            throw Error(QStringLiteral("无法开始事务。"), QStringLiteral("a read snapshot needs a connection of its own"));
        m_conn.execute(m_conn.backend() == Backend::PostgreSQL
                           ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                           : QStringLiteral("BEGIN"));
        m_losses = m_conn.losses();
        note_read_snapshot(m_conn, true);
    }
    ~ReadSnapshot()
    {
        note_read_snapshot(m_conn, false);
        // A lost session ended the snapshot with it; a new one has none to end.
        if (m_conn.lost() || m_conn.losses() != m_losses || !m_conn.isOpen())
            return;
        try {
            m_conn.execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Connection &m_conn;
    int m_losses = 0;
};

} // namespace db
