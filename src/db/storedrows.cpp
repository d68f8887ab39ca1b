/*
 * Steps a prepared SQLite statement row by row and hands out each value in the class it is stored
 * in, as a view of the engine's own memory. The constructor prepares, next() must have returned
 * true before value() is asked, and the destructor finalizes. A failure throws with the caller's
 * words and the engine's message as detail.
 */
#include "db/storedrows.h"

#include "db/connection_parts.h"
#include "db/error.h"

#include <sqlite3.h>

namespace db {

StoredRows::StoredRows(Connection &file, const QString &select, const QString &failure) : m_failure(failure)
{
    sqlite3 *h = file.backend() == Backend::SQLite ? sqliteHandle(file.database()) : nullptr;
    if (!h)
        throw Error(failure);
    const QByteArray sql = select.toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        // Copied out before the finalize, as the message belongs to the handle and a later call
        // may replace it. The destructor does not run when a constructor throws, so the statement
        // is released here.
        const QString why = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw Error(failure, why);
    }
    m_columns = sqlite3_column_count(m_statement);
}

StoredRows::~StoredRows()
{
    sqlite3_finalize(m_statement);
}

bool StoredRows::next()
{
    const int step = sqlite3_step(m_statement);
    if (step == SQLITE_ROW)
        return true;
    if (step == SQLITE_DONE)
        return false;
    throw Error(m_failure, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
}

StoredValue StoredRows::value(int column) const
{
    StoredValue v;
    // The class the value is stored in, asked before anything converts it.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        v.kind = StoredValue::Kind::Integer;
        v.integer = sqlite3_column_int64(m_statement, column);
        break;
    case SQLITE_FLOAT:
        v.kind = StoredValue::Kind::Real;
        v.real = sqlite3_column_double(m_statement, column);
        break;
    case SQLITE_TEXT: {
        v.kind = StoredValue::Kind::Text;
        // A file's texts are UTF-8: its bytes as they lie, not checked.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        // The length is asked after the text, so that it counts the bytes of the form just
        // fetched; the closing zero is not included.
        v.bytes = QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
        break;
    }
    case SQLITE_BLOB: {
        v.kind = StoredValue::Kind::Blob;
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        v.bytes = QByteArrayView(blob, sqlite3_column_bytes(m_statement, column));
        break;
    }
    default:
        break;
    }
    return v;
}

} // namespace db
