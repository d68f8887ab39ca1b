#pragma once
// A keyset-style recordset: the rows of a query, read at open, with a current
// row that moves; opened Optimistic on a single-table query it can add,
// change and delete rows. Changes are written at update() with the changed
// columns' original values in the condition, so a row that another
// workstation changed meanwhile is refused instead of overwritten. Floating
// values there are compared to twelve significant digits, since the server
// may hand back a double that differs from the one written in its last bit.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

namespace db {

class Connection;

class Recordset {
public:
    enum class Lock { ReadOnly, Optimistic };

    Recordset() = default;
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // Opening an open recordset is an error, as closing a closed one is.
    void open(const QString &sql, Connection &conn, Lock lock = Lock::ReadOnly,
              const QVariantList &params = {});
    void open(const QString &sql, const QVariantList &params, Connection &conn,
              Lock lock = Lock::ReadOnly)
    {
        open(sql, conn, lock, params);
    }
    void close();
    bool isOpen() const { return m_open; }
    QString sql() const { return m_sql; }

    int recordCount() const;
    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // Zero-based position among the rows that are left; -1 at BOF, recordCount() at EOF.
    int position() const;

    int fieldCount() const;
    QStringList fieldNames() const;
    bool hasField(const QString &name) const;
    // Value of the current row (or of the pending new row / edit).
    QVariant value(const QString &name) const;
    QVariant value(int index) const;
    // Every value of the current row in field order, shared, not copied.
    QVariantList rowValues() const;
    // Convenience readers: NULL reads as the empty text / 0.
    QString text(const QString &name) const;
    double number(const QString &name) const;

    void addNew();
    void addNew(const QVariantMap &values);
    void setValue(const QString &name, const QVariant &v);
    void update();
    void cancelUpdate();
    bool editPending() const { return m_editMode != Edit::None; }
    // Deletes the current row; it stays current (reading it fails) until a move.
    void remove();

private:
    enum class Edit { None, Change, New };
    struct Row {
        QVariantList values;
        QVariant key; // SQLite rowid, or the primary-key values as a list
        bool deleted = false;
        bool stale = false; // written; what the database stored is read back when asked for
    };

    void requireOpen() const;
    void requireCurrent() const;
    void requireUpdatable() const;
    int fieldIndex(const QString &name) const; // -1 when missing
    int checkedIndex(const QString &name) const;
    void beginEdit();
    void insertPending();
    void updatePending();
    void refreshRow(Row &row) const;
    const Row &currentRow() const;
    void skipDeleted(int direction);

    Connection *m_conn = nullptr;
    QString m_sql;
    QString m_table;
    QStringList m_fields;
    QStringList m_keyFields; // server tables: primary key columns
    mutable QVector<Row> m_rows; // a stale row is read back on first use
    int m_count = 0;             // rows not deleted
    int m_pos = -1;
    bool m_open = false;
    bool m_updatable = false;
    bool m_rowidKey = false;
    Edit m_editMode = Edit::None;
    QVariantList m_buffer;
    QVector<bool> m_changed;
};

} // namespace db
