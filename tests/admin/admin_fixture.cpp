/*
 * Puts rows into whatever table a test names, working out the columns from the database itself,
 * and keeps a backup account set open while a test fills it. The test then closes that set, so
 * that the code it calls meets a file at rest. Audit rows come back as short strings that compare
 * in one step.
 */
#include "admin_fixture.h"

#include "admin/tablefacts.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"
#include "db/statement.h"
#include "shell/sets/accountset.h"

#include <QSqlField>
#include <QSqlRecord>

namespace admintest {

void put_row(db::Connection &conn, const QString &table, const QString &text, const QVariantMap &values)
{
    const QString own = admin::numbering_column(conn, table);
    const QSqlRecord record = conn.database().record(table);
    QStringList names, marks;
    QVariantList params;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        // The numbering column is left out unless the caller gives its value. This comparison
        // ignores case, while the lookup in values minds it.
        if (name.compare(own, Qt::CaseInsensitive) == 0 && !values.contains(name))
            continue;
        QVariant value;
        if (values.contains(name)) {
            value = values.value(name);
        } else {
            switch (record.field(i).metaType().id()) {
            case QMetaType::Double:
                value = 1.5;
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
                value = 1;
                break;
            default:
                value = text;
            }
        }
        names << db::quoted_name(name);
        marks << QStringLiteral("?");
        params << value;
    }
    // arg with three texts fills the places in one pass, so a percent sign inside a column name is
    // not taken for another place.
    conn.execute(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 params);
}

int rows_of(db::Connection &conn, const QString &table)
{
    return conn.scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

BackupSet::BackupSet(const QString &path) : m_path(path)
{
    testsupport::empty_account_set(path);
    m_conn.openFile(path);
}

BackupSet::~BackupSet()
{
    // A test may have called close() before the object goes.
    if (m_conn.isOpen())
        m_conn.close();
}

void BackupSet::close()
{
    m_conn.close();
}

QStringList AdminTest::records(const QString &event)
{
    QStringList out;
    const db::QueryRows rows =
        db::query_rows(conn(), QStringLiteral("select 号码, 标记 from rz where 功能=? order by 流水号"), {event});
    for (const QVariantList &row : rows.rows)
        out << row.at(0).toString() + QLatin1Char('|') + row.at(1).toString();
    return out;
}

} // namespace admintest
