/*
 * Runs a query read-only and collects its first column, trimmed; no rows give an empty list, and a
 * null value an empty text.
 */
#include "purchasing/enginesupport.h"

#include "db/error.h"
#include "db/recordset.h"

namespace purchasing {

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
