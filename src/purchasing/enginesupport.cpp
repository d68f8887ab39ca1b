#include "purchasing/enginesupport.h"

#include "db/error.h"
#include "db/recordset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

namespace purchasing {

void free_shared_recordset()
{
    shell::AppState &a = shell::app();
    try {
        if (a.hasRs(1) && a.rs(1).isOpen())
            shell::close_rs();
    } catch (...) {
        a.releaseRs(1);
        a.sql(1).clear();
    }
}

void record_failure(const QString &event, const QString &detail, qint16 mark)
{
    free_shared_recordset();
    try {
        shell::write_log(event, detail, mark);
    } catch (...) {
    }
}

QStringList trimmed_texts(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    db::Recordset rs;
    rs.open(sql, conn, db::Recordset::Lock::ReadOnly, params);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.value(0).toString().trimmed();
    rs.close();
    return out;
}

} // namespace purchasing
