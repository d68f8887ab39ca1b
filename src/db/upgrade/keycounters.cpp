/*
 * On PostgreSQL, reads the system catalogs for sequences tied to a table column, renames those
 * whose name departs from the table and column they serve, then carries write access on `xh` over
 * to the schema's sequences. Both steps let one query work out the rows and then run a statement
 * for each. The renames come first, because the grants name each sequence as the catalog holds it
 * at that moment.
 */
#include "db/upgrade/keycounters.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"

namespace db {

void name_key_counters(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL)
        return;
    // A sequence made with t_new.id stays t_new_id_seq after the table becomes t; here it comes
    // back with wanted = t_id_seq. Rows already named right are filtered out, so a second run
    // renames nothing.
    const QueryRows owned = query_rows(
        conn, QStringLiteral("select s.relname as seq, t.relname || '_' || a.attname || '_seq' as wanted "
                             "from pg_class s join pg_namespace n on n.oid = s.relnamespace "
                             "join pg_depend d on d.classid = 'pg_class'::regclass and d.objid = s.oid "
                             "and d.refclassid = 'pg_class'::regclass and d.deptype in ('a', 'i') "
                             "join pg_class t on t.oid = d.refobjid "
                             "join pg_attribute a on a.attrelid = t.oid and a.attnum = d.refobjsubid "
                             "where s.relkind = 'S' and n.nspname = current_schema() "
                             "and s.relname <> t.relname || '_' || a.attname || '_seq' "
                             "order by s.relname"));
    for (const QVariantList &row : owned.rows) {
        const QString wanted = row.value(owned.columns.indexOf(QStringLiteral("wanted"))).toString();
        // A name already taken by another relation would make the rename fail, so that sequence
        // keeps its old name.
        if (conn.scalar(QStringLiteral("select to_regclass(?) is not null"), {quoted_name(wanted)}).toBool())
            continue;
        conn.execute(QStringLiteral("alter sequence %1 rename to %2")
                         .arg(quoted_name(row.value(owned.columns.indexOf(QStringLiteral("seq"))).toString()),
                              quoted_name(wanted)));
    }
    // As README's grants give a second login: usage, select and update on every sequence.
    const QueryRows grants = query_rows(
        conn, QStringLiteral("select pg_catalog.format('grant usage, select, update on sequence %I to %s', s.relname, "
                             "case when a.grantee = 0 then 'public' else quote_ident(g.rolname) end) as statement "
                             "from pg_class x join pg_namespace n on n.oid = x.relnamespace "
                             "cross join lateral aclexplode(x.relacl) a "
                             "left join pg_roles g on g.oid = a.grantee "
                             "join pg_class s on s.relkind = 'S' and s.relnamespace = x.relnamespace "
                             "where n.nspname = current_schema() and x.relname = 'xh' and a.grantee <> s.relowner "
                             "and a.privilege_type in ('INSERT', 'UPDATE') "
                             "group by s.relname, a.grantee, g.rolname order by s.relname"));
    // Each row is a whole statement with its names already quoted by the database. Grantee 0
    // stands for every login and is written as public; the owner is left out.
    for (const QVariantList &row : grants.rows)
        conn.execute(row.value(0).toString());
}

} // namespace db
