/*
 * Reads a query's rows into memory for moving about in and, when the select is simple enough,
 * writes changes back one row at a time. Opening decides whether and how a row can be found again:
 * by its storage id, by primary key values or by the whole row as read. Edits gather in m_buffer,
 * with m_changed marking the fields set, until update() turns them into an insert or an update.
 * Moving to another row saves a pending edit first, while close() drops it. The update's condition
 * carries the old values of the changed fields, so another writer's change to them is noticed
 * instead of overwritten.
 */
#include "db/recordset.h"

#include "db/connection.h"
#include "db/connection_parts.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/sqlname.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace db {

namespace {

// Alias for the storage id that open() puts in front of the selected columns and insertPending()
// asks back by name. open() keeps that leading column out of m_fields, so callers see just the
// fields they selected.
const QString kRowid = QStringLiteral("__rowid__");

// Where a row is stored: SQLite's rowid, the server's tuple id (a new one
// after each update, which the update returns).
QString rowKey(bool server)
{
    return server ? QStringLiteral("ctid") : QStringLiteral("rowid");
}

// Names come out bare so that they compare with column names and can be quoted afresh: "a""b" in
// double quotes becomes a"b, and [a b] becomes a b.
QString unquoted(QString ident)
{
    if (ident.size() >= 2 && ident.startsWith(QLatin1Char('"')) && ident.endsWith(QLatin1Char('"')))
        ident = ident.mid(1, ident.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    if (ident.size() >= 2 && ident.startsWith(QLatin1Char('[')) && ident.endsWith(QLatin1Char(']')))
        ident = ident.mid(1, ident.size() - 2);
    return ident;
}

// The one table of a plain "select … from T [where …] [order by …]", or empty
// when the query is a join, a grouping, a distinct list or anything else
// whose rows cannot be written back one by one.
QString singleTableOf(const QString &sql)
{
    // After the table only a where or an order by may follow, so a table alias, a second table
    // after a comma or a bare limit makes the match fail and the recordset read-only.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*select\s+(.+?)\s+from\s+("[^"]+"|\[[^\]]+\]|[^\s,;()]+)\s*(?:(?:where|order\s+by)\b.*)?;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    const QString columns = m.captured(1).trimmed();
    if (columns.startsWith(QLatin1String("distinct"), Qt::CaseInsensitive))
        return {};
    // Searched in the whole statement, not just after the table, so one of these words inside a
    // where clause or a text literal also makes the recordset read-only. That errs on the side of
    // not writing.
    static const QRegularExpression bad(QStringLiteral(R"(\b(join|group\s+by|union|having)\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (bad.match(sql).hasMatch())
        return {};
    return unquoted(m.captured(2));
}

// Whether a plain select reads each of the columns by name ("*" reads them all).
bool readsColumns(const QString &sql, const QStringList &names)
{
    // An item counts only when it is the bare or quoted name. "t.id" or "id as n" does not match
    // the name id, so open() then falls back on where the row is stored. An empty list of names
    // gives true, which leaves the key of a table without one empty.
    static const QRegularExpression re(QStringLiteral(R"(^\s*select\s+(.+?)\s+from\s)"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return false;
    QStringList listed;
    for (const QString &item : m.captured(1).split(QLatin1Char(',')))
        listed << unquoted(item.trimmed());
    if (listed.contains(QStringLiteral("*")))
        return true;
    for (const QString &name : names)
        if (!listed.contains(name, Qt::CaseInsensitive))
            return false;
    return true;
}

// The condition that a column still holds the value read. A floating value
// is the same when it agrees to twelve significant digits: what the server
// hands back need not be the very double that was written, and a difference
// in the last digits is no other writer.
void match(const QString &column, const QVariant &value, bool server, QStringList &where, QVariantList &params)
{
    const int type = value.metaType().id();
    if ((type == QMetaType::Double || type == QMetaType::Float) && !value.isNull() && std::isfinite(value.toDouble())) {
        const double v = value.toDouble();
        where << QStringLiteral("abs(") + quoted_name(column) + QStringLiteral(" - ?) <= ?");
        // Two parameters go with this condition's two marks, where the other form takes one. For
        // 1234.5 the tolerance is 1.2345e-9; for 0 it is 0, so a zero must match exactly.
        params << v << std::abs(v) * 1e-12;
        return;
    }
    where << quoted_name(column) + (server ? QStringLiteral(" is not distinct from ?") : QStringLiteral(" is ?"));
    // The operators chosen above treat null as equal to null. With a plain "=", a field that was
    // null when read could never be matched again, and its row could not be updated.
    params << value;
}

} // namespace

void Recordset::requireOpen() const
{
    if (!m_open)
        throw Error(QString::fromUtf8(kClosedObject));
}

// A row being added has no place in m_rows yet, so it counts as current wherever m_pos stands.
// Otherwise m_pos must be on a row that has not been deleted.
void Recordset::requireCurrent() const
{
    requireOpen();
    if (m_editMode == Edit::New)
        return;
    if (m_pos < 0 || m_pos >= m_rows.size() || m_count == 0)
        throw Error(QStringLiteral("当前记录不存在（已到记录集的开头或结尾）。"));
    if (m_rows.at(m_pos).deleted)
        throw Error(QStringLiteral("当前记录已被删除。"));
}

void Recordset::requireUpdatable() const
{
    requireOpen();
    if (!m_updatable)
        throw Error(QStringLiteral("记录集是只读的，不能修改。"));
}

// Any lock but Optimistic leaves the recordset read-only, and so does a select that
// singleTableOf() turns down. An open recordset must be closed first.
void Recordset::open(const QString &sql, Connection &conn, Lock lock, const QVariantList &params)
{
    if (m_open)
        throw Error(QString::fromUtf8(kOpenObject));
    if (!conn.isOpen())
        throw Error(QString::fromUtf8(kClosedObject));

    // The connection is kept as a plain pointer and used by later writes and read-backs, so it
    // must outlive the open recordset. m_open is set only after the last row is read, so a failure
    // on the way leaves the recordset closed and open() may be tried again.
    m_conn = &conn;
    m_sql = sql;
    m_table.clear();
    m_fields.clear();
    m_keyFields.clear();
    m_rows.clear();
    m_count = 0;
    m_updatable = false;
    m_rowidKey = false;
    m_editMode = Edit::None;
    m_buffer.clear();
    m_changed.clear();

    QString text = sql;
    if (lock == Lock::Optimistic) {
        const QString table = singleTableOf(sql);
        if (!table.isEmpty()) {
            static const QRegularExpression head(QStringLiteral(R"(^\s*select\s)"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const bool server = conn.backend() == Backend::PostgreSQL;
            const TableInfo &info = conn.tableInfo(table);
            // On PostgreSQL any single relation becomes writable here, a view included; on SQLite
            // only a real table does, through its rowid below.
            if (server) {
                // A key the select does not read tells no row apart: such a
                // row is told by where it is stored, as in a table without one.
                if (readsColumns(sql, info.primaryKey))
                    m_keyFields = info.primaryKey;
                m_table = table;
                m_updatable = true;
            }
            // Without a key of its own a row is told by where it is stored:
            // two lines alike in every column read are still two rows.
            if (info.isTable && (!server || m_keyFields.isEmpty())) {
                // "select a from t where a=?" becomes "select rowid AS __rowid__, a from t where
                // a=?". The pattern is anchored to the start, so a nested select stays as it is,
                // and the caller's parameters keep their order because no mark is added.
                text = QString(sql).replace(head, QStringLiteral("select ") + rowKey(server) + QStringLiteral(" AS ")
                                                      + kRowid + QStringLiteral(", "));
                m_rowidKey = true;
                m_updatable = true;
                m_table = table;
            }
        }
    }

    std::optional<ServerWait> reading; // outlives the statement, whose end may still read
    Statement st(conn, text);
    st.run(params);
    reading.emplace(conn);
    QSqlQuery &q = st.query();

    const QSqlRecord rec = q.record();
    const int first = m_rowidKey ? 1 : 0;
    for (int i = first; i < rec.count(); ++i)
        m_fields << rec.fieldName(i);
    if (m_updatable && !m_rowidKey && m_keyFields.isEmpty())
        m_keyFields = m_fields; // no primary key: the whole original row identifies it

    const int columns = int(rec.count());
    while (q.next()) {
        Row row;
        row.values.reserve(m_fields.size());
        for (int i = first; i < columns; ++i)
            row.values << q.value(i);
        if (m_rowidKey) {
            // A storage id is kept as a single value, a field key as a list in the order of
            // m_keyFields. updatePending() and remove() choose how to read it by m_rowidKey, so
            // the two must stay in step.
            row.key = q.value(0);
        } else if (m_updatable) {
            QVariantList k;
            // The lookup finds each field because the key is either a primary key that
            // readsColumns() saw in the select or m_fields itself.
            for (const QString &f : std::as_const(m_keyFields))
                k << row.values.at(fieldIndex(f));
            row.key = k;
        }
        m_rows << row;
    }
    // A step that failed part-way ends the loop like the last row would.
    if (q.lastError().isValid())
        throw st.readFailure();
    // m_count counts the rows not deleted, whereas m_rows keeps deleted ones too. With no rows,
    // position 0 is both bof and eof.
    m_count = int(m_rows.size());
    m_open = true;
    m_pos = 0;
}

void Recordset::close()
{
    requireOpen();
    m_open = false;
    m_editMode = Edit::None;
    m_rows.clear();
    m_count = 0;
    m_buffer.clear();
    m_changed.clear();
    m_pos = -1;
    m_conn = nullptr;
}

int Recordset::recordCount() const
{
    requireOpen();
    return m_count;
}

bool Recordset::eof() const
{
    requireOpen();
    return m_pos >= m_rows.size() || m_count == 0;
}

bool Recordset::bof() const
{
    requireOpen();
    return m_pos < 0 || m_count == 0;
}

// Stops on a live row or just outside the list, at -1 or at m_rows.size(), which bof() and eof()
// recognise.
void Recordset::skipDeleted(int direction)
{
    while (m_pos >= 0 && m_pos < m_rows.size() && m_rows.at(m_pos).deleted)
        m_pos += direction;
}

// A pending edit is written before the position changes. If that write throws, the position and
// the edit both stay as they were.
void Recordset::moveFirst()
{
    requireOpen();
    if (m_editMode != Edit::None)
        update();
    m_pos = 0;
    skipDeleted(+1);
}

void Recordset::moveLast()
{
    requireOpen();
    if (m_editMode != Edit::None)
        update();
    m_pos = int(m_rows.size()) - 1;
    skipDeleted(-1);
    // With no live row left the position goes past the end, as it does after moveFirst(), so a
    // loop on eof() does not run.
    if (m_pos < 0)
        m_pos = int(m_rows.size());
}

void Recordset::moveNext()
{
    requireOpen();
    if (m_editMode != Edit::None)
        update();
    // Checked after the pending edit is saved, since saving a new row makes it the current one.
    // Moving on from there lands at the end.
    if (eof())
        throw Error(QStringLiteral("已到记录集的结尾，不能再向后移动。"));
    ++m_pos;
    skipDeleted(+1);
}

void Recordset::movePrevious()
{
    requireOpen();
    if (m_editMode != Edit::None)
        update();
    if (bof())
        throw Error(QStringLiteral("已到记录集的开头，不能再向前移动。"));
    --m_pos;
    skipDeleted(-1);
}

int Recordset::position() const
{
    requireOpen();
    if (m_pos < 0)
        return -1;
    // Deleted rows are not counted: with four rows, the second deleted, the last one is at
    // position 2. Past the end the result equals m_count.
    int n = 0;
    for (int i = 0; i < m_pos && i < m_rows.size(); ++i)
        if (!m_rows.at(i).deleted)
            ++n;
    return n;
}

int Recordset::fieldCount() const
{
    requireOpen();
    return int(m_fields.size());
}

QStringList Recordset::fieldNames() const
{
    requireOpen();
    return m_fields;
}

int Recordset::fieldIndex(const QString &name) const
{
    // An exact match goes first, so of two fields that differ only in case each can still be
    // reached by its own spelling. Among equal names the first wins.
    const int exact = int(m_fields.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Recordset::checkedIndex(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("记录集中没有字段“%1”。").arg(name));
    return i;
}

bool Recordset::hasField(const QString &name) const
{
    requireOpen();
    return fieldIndex(name) >= 0;
}

QVariant Recordset::value(int index) const
{
    requireCurrent();
    if (index < 0 || index >= m_fields.size())
        throw Error(QStringLiteral("记录集中没有第 %1 个字段。").arg(index));
    // During an edit callers read back what they have set so far, not what the database holds.
    if (m_editMode != Edit::None)
        return m_buffer.at(index);
    return currentRow().values.at(index);
}

QVariantList Recordset::rowValues() const
{
    requireCurrent();
    if (m_editMode != Edit::None)
        return m_buffer;
    return currentRow().values;
}

// A row marked stale is read back only when somebody looks at it, so a run of writes that are
// never read costs no extra select.
const Recordset::Row &Recordset::currentRow() const
{
    Row &row = m_rows[m_pos];
    if (row.stale)
        refreshRow(row);
    return row;
}

QVariant Recordset::value(const QString &name) const
{
    requireCurrent();
    return value(checkedIndex(name));
}

QString Recordset::text(const QString &name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

double Recordset::number(const QString &name) const
{
    const QVariant v = value(name);
    return v.isNull() ? 0.0 : v.toDouble();
}

void Recordset::addNew()
{
    requireUpdatable();
    if (m_editMode != Edit::None)
        update();
    m_editMode = Edit::New;
    // Fields not set yet read as null, so text() gives an empty string and number() gives 0. m_pos
    // is left alone, and cancelUpdate() therefore returns to the row that was current before.
    m_buffer = QVariantList(m_fields.size());
    m_changed = QVector<bool>(m_fields.size(), false);
}

void Recordset::addNew(const QVariantMap &values)
{
    addNew();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValue(it.key(), it.value());
}

void Recordset::beginEdit()
{
    requireUpdatable();
    requireCurrent();
    m_editMode = Edit::Change;
    // Taken through currentRow(), so a stale row is refreshed before its values are copied.
    m_buffer = currentRow().values;
    m_changed = QVector<bool>(m_fields.size(), false);
}

void Recordset::setValue(const QString &name, const QVariant &v)
{
    requireUpdatable();
    // The name is checked before an edit is begun, so an unknown field leaves no empty edit
    // behind.
    const int i = checkedIndex(name);
    if (m_editMode == Edit::None)
        beginEdit();
    m_buffer[i] = to_db_value(v);
    // Marked even when the new value equals the old one, so the field is still written and its old
    // value still checked.
    m_changed[i] = true;
}

void Recordset::cancelUpdate()
{
    requireOpen();
    m_editMode = Edit::None;
    m_buffer.clear();
    m_changed.clear();
}

void Recordset::update()
{
    requireUpdatable();
    if (m_editMode == Edit::New)
        insertPending();
    else if (m_editMode == Edit::Change)
        updatePending();
    // Reached only when the write succeeded. After a failure the buffer is kept, so the caller can
    // correct a value and call update() again, or give up with cancelUpdate().
    m_editMode = Edit::None;
    m_buffer.clear();
    m_changed.clear();
}

void Recordset::insertPending()
{
    QStringList cols, marks;
    QVariantList params;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Fields nobody set are left out instead of being sent as null, so that the database fills
        // in its own defaults and generated numbers.
        if (!m_changed.at(i))
            continue;
        cols << quoted_name(m_fields.at(i));
        marks << QStringLiteral("?");
        params << m_buffer.at(i);
    }
    QString sql = QStringLiteral("insert into ") + quoted_name(m_table);
    sql += cols.isEmpty() ? QStringLiteral(" default values")
                          : QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    const bool server = m_conn->backend() == Backend::PostgreSQL;
    if (server)
        sql += m_rowidKey ? QStringLiteral(" returning ctid AS ") + kRowid + QStringLiteral(", *") : QStringLiteral(" returning *");

    Statement st(*m_conn, sql);
    if (!st.exec(params))
        throw Error(QStringLiteral("无法添加记录。"), st.lastError());
    QSqlQuery &q = st.query();

    Row row;
    row.values = m_buffer;
    if (server) {
        if (q.next()) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < m_fields.size(); ++i) {
                // A field that is not a column of the table, such as a computed one, is not among
                // the returned columns and keeps what the buffer held.
                const int j = rec.indexOf(m_fields.at(i));
                if (j >= 0)
                    row.values[i] = q.value(j);
            }
        }
        if (m_rowidKey) {
            row.key = q.value(kRowid);
        } else {
            QVariantList k;
            for (const QString &f : std::as_const(m_keyFields))
                k << row.values.at(fieldIndex(f));
            row.key = k;
        }
    } else {
        // SQLite's last insert id is the new row's rowid, which is the key here. The rest of the
        // stored row is fetched by refreshRow() when first read.
        row.key = q.lastInsertId();
        row.stale = true;
    }
    // The new row goes to the end of the list, whatever order the query asked for, and becomes the
    // current one.
    m_rows << row;
    ++m_count;
    m_pos = int(m_rows.size()) - 1;
}

void Recordset::updatePending()
{
    Row &row = m_rows[m_pos];
    if (row.stale)
        refreshRow(row); // the condition carries what the database stored
    const bool server = m_conn->backend() == Backend::PostgreSQL;
    QStringList sets, where;
    QVariantList params, whereParams;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_changed.at(i))
            continue;
        sets << quoted_name(m_fields.at(i)) + QStringLiteral("=?");
        params << m_buffer.at(i);
        // Only changed fields are compared, so two users who change different fields of a row
        // found by rowid or primary key do not get in each other's way.
        match(m_fields.at(i), row.values.at(i), server, where, whereParams);
    }
    if (sets.isEmpty())
        return;
    if (m_rowidKey) {
        where.prepend(rowKey(server) + QStringLiteral("=?"));
        // Put first in both lists to keep marks and values in step. Changing name from A to B in
        // rowid 7 gives "set name=? where rowid=? and name is ?" with B, 7, A.
        whereParams.prepend(row.key);
    } else {
        const QVariantList key = row.key.toList();
        for (int k = 0; k < m_keyFields.size(); ++k)
            match(m_keyFields.at(k), key.at(k), server, where, whereParams);
    }
    QString sql = QStringLiteral("update ") + quoted_name(m_table) + QStringLiteral(" set ") + sets.join(QLatin1Char(','))
                  + QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    if (server && m_rowidKey)
        sql += QStringLiteral(" returning ctid");
    Statement st(*m_conn, sql);
    if (!st.exec(params + whereParams))
        throw Error(QStringLiteral("无法更新记录。"), st.lastError());
    // A tuple id matches one row at most; the row it returns is the proof
    // (a returning statement need not count its rows).
    const bool one = server && m_rowidKey ? st.query().next() : st.query().numRowsAffected() == 1;
    if (!one)
        throw Error(QStringLiteral("记录已被其他用户更改或删除，未能保存。"));
    // The update gave the row a new tuple id; with the old one the next update or delete would
    // find nothing.
    if (server && m_rowidKey)
        row.key = st.query().value(0);
    row.values = m_buffer;
    if (!m_rowidKey) {
        QVariantList k;
        for (const QString &f : std::as_const(m_keyFields))
            k << row.values.at(fieldIndex(f));
        // Built again from the new values, because the edit may have changed a key field and the
        // next write must look for the row under its present key.
        row.key = k;
    } else {
        row.stale = true;
    }
}

// Clearing the flag before the select means that a read-back that fails is not tried again on
// every access. If the row is gone by now, the values in memory stay as well.
void Recordset::refreshRow(Row &row) const
{
    // Reads back what the database stored: generated numbers, defaults, affinities.
    row.stale = false;
    QStringList cols;
    for (const QString &f : std::as_const(m_fields))
        cols << quoted_name(f);
    Statement st(*m_conn, QStringLiteral("select ") + cols.join(QLatin1Char(',')) + QStringLiteral(" from ")
                              + quoted_name(m_table) + QStringLiteral(" where ") + rowKey(m_conn->backend() == Backend::PostgreSQL)
                              + QStringLiteral("=?"));
    // A query that lists expressions, not columns, does not compile: keep what was written.
    if (st.exec({row.key}) && st.query().next())
        for (int i = 0; i < m_fields.size(); ++i)
            row.values[i] = st.query().value(i);
}

void Recordset::remove()
{
    requireUpdatable();
    // A row being added was never stored, so removing it only drops the buffer and the earlier
    // position is current again.
    if (m_editMode == Edit::New) {
        cancelUpdate();
        return;
    }
    // A pending change to the row is dropped, not saved, since the row itself is about to go.
    m_editMode = Edit::None;
    requireCurrent();
    Row &row = m_rows[m_pos];
    QString sql = QStringLiteral("delete from ") + quoted_name(m_table) + QStringLiteral(" where ");
    QVariantList params;
    if (m_rowidKey) {
        sql += rowKey(m_conn->backend() == Backend::PostgreSQL) + QStringLiteral("=?");
        params << row.key;
    } else {
        QStringList where;
        const QVariantList key = row.key.toList();
        // Only PostgreSQL gets here, as a SQLite recordset is writable only by rowid; hence the
        // fixed server argument.
        for (int k = 0; k < m_keyFields.size(); ++k)
            match(m_keyFields.at(k), key.at(k), true, where, params);
        sql += where.join(QStringLiteral(" and "));
    }
    Statement st(*m_conn, sql);
    if (!st.exec(params))
        throw Error(QStringLiteral("无法删除记录。"), st.lastError());
    if (st.query().numRowsAffected() < 1)
        throw Error(QStringLiteral("记录已被其他用户更改或删除，未能删除。"));
    // The row stays in m_rows as a marker, so the other rows keep their indexes. It also stays at
    // m_pos, and reading it throws until the caller moves on.
    row.deleted = true;
    row.stale = false;
    --m_count;
}

} // namespace db
