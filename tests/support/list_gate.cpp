/*
 * Registers an SQLite auto-extension that puts a row trace on each connection opened while a gate
 * lives. The trace callback finds the gate through one global pointer, so only one gate can be in
 * use at a time.
 */
#include "list_gate.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <sqlite3.h>

namespace testsupport {

namespace {
std::atomic<ListRestGate *> g_gate{nullptr};
} // namespace

struct ListRestGateHook {
    static int onRow(unsigned type, void *, void *statement, void *)
    {
        // Kept per thread, so reads on two threads don't add to each other's count; another
        // statement starts again from zero.
        thread_local const void *counted = nullptr;
        thread_local int rows = 0;
        ListRestGate *gate = g_gate.load();
        if (type != SQLITE_TRACE_ROW || !gate || gate->m_reached.load() || !QCoreApplication::instance()
            || QThread::currentThread() == QCoreApplication::instance()->thread())
            return 0;
        // A list's read names its order keys so.
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (!sql || !std::strstr(sql, "list_key_0"))
            return 0;
        if (statement != counted) {
            counted = statement;
            rows = 0;
        }
        // With m_row 3, the third row fires. The exchange lets one thread through, and m_reached
        // is set before m_act runs, so rows m_act itself reads return early.
        if (++rows == gate->m_row && !gate->m_reached.exchange(true))
            gate->m_act();
        return 0;
    }
    static int watch(sqlite3 *handle, const char **, const struct sqlite3_api_routines *)
    {
        sqlite3_trace_v2(handle, SQLITE_TRACE_ROW, onRow, nullptr);
        return SQLITE_OK;
    }
};

ListRestGate::ListRestGate(int row, std::function<void()> act) : m_row(row), m_act(std::move(act))
{
    g_gate.store(this);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(ListRestGateHook::watch));
}

ListRestGate::~ListRestGate()
{
    // Connections already open keep their trace, which returns at once when the pointer is null.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(ListRestGateHook::watch));
    g_gate.store(nullptr);
}

} // namespace testsupport
