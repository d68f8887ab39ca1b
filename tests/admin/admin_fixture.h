#pragma once
// What the administration tests share: rows put into any table, and a backup
// account set in a file of its own to import from.
#include "account_set_fixture.h"
#include "db/connection.h"

#include <QString>
#include <QVariantMap>

namespace admintest {

inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Inserts one row: the given columns, and a value of its column's kind in
// every other column but the table's own number (text columns get `text`).
void put_row(db::Connection &conn, const QString &table, const QString &text, const QVariantMap &values = {});

int rows_of(db::Connection &conn, const QString &table);

// An account set made from the schema steps at `path`, open for the test to fill.
class BackupSet {
public:
    explicit BackupSet(const QString &path);
    ~BackupSet();
    db::Connection &conn() { return m_conn; }
    QString path() const { return m_path; }
    // Closed as a file at rest, the way a backup is found.
    void close();

private:
    QString m_path;
    db::Connection m_conn;
};

class AdminTest : public testsupport::AccountSetTest {
protected:
    ScriptedPrompt &shown() { return prompt->get(); }
    QString backupPath() const { return home->path() + QStringLiteral("/backup.obn"); }
    // Audit rows of an event: "号码|标记", in the order written.
    QStringList records(const QString &event);
};

} // namespace admintest
