/*
 * Adds the rows a backup account set has and the current one lacks, table by table. import_backup
 * checks the path, opens the backup and makes a Plan for each table of the ticked options before
 * it writes anything; each plan then runs as one generated INSERT … SELECT in a write of its own.
 * On SQLite the backup is attached to the current connection and read in place. On a server its
 * rows are staged in a temporary table first, so copySql can build the same kind of statement for
 * both. The order of kTables is the order of copying, and the first failure ends the run.
 */
#include "admin/backupimport.h"

#include "admin/backup.h"
#include "admin/tablefacts.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/upgrade/schema.h"
#include "db/statement.h"
#include "db/upgrade/storedtexts.h"
#include "platform/datasource.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "db/sqlname.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>

#include <optional>

namespace admin {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The check string ties an option to its entries in kTables. Check10 and Check21 have two entries
// each, so ticking one of these boxes makes two plans.
constexpr ImportOption kOptions[] = {
    {"Check3", "用户档案数据"}, {"Check4", "产品库"},        {"Check5", "产地库"},         {"Check6", "仓库数据"},
    {"Check7", "银行数据"},     {"Check8", "票据名称"},      {"Check9", "费用名称"},       {"Check10", "进货数据(件)"},
    {"Check11", "销售数据"},    {"Check12", "收付款数据"},   {"Check13", "费用数据"},      {"Check14", "采购发票数据"},
    {"Check15", "销售发票数据"}, {"Check16", "销售核算数据"}, {"Check17", "采购核算数据"}, {"Check18", "用户初始资金数据"},
    {"Check20", "号"},          {"Check21", "开票期初"},
};

// A product's name is unique as well as its code: a backup product whose
// name another code holds is left out rather than failing the whole table.
constexpr ImportTable kTables[] = {
    {.check = "Check3", .table = "t_yhda", .key = "用户编码"},
    {.check = "Check4", .table = "pc_cp", .key = "编码", .alsoUnique = "名称"},
    {.check = "Check5", .table = "pc_cd", .key = "产地"},
    {.check = "Check6", .table = "pc_fk", .key = "分库名称"},
    {.check = "Check7", .table = "qm_bank", .key = "bh"},
    {.check = "Check8", .table = "qm_b_pjxm", .key = "票据名称"},
    {.check = "Check9", .table = "qm_b_fyxm", .key = "费用名称"},
    {.check = "Check10", .table = "c_jh", .key = "进货号"},
    {.check = "Check11", .table = "c_xs", .key = "销售调单"},
    {.check = "Check13", .table = "cw_yzf", .key = "费用登记号"},
    {.check = "Check12", .table = "sksj", .key = "收款单号"},
    {.check = "Check16", .table = "cw_hsk_xs", .key = "销售核算卡号"},
    {.check = "Check17", .table = "cw_hsk_jh", .key = "进货核算卡号"},
    {.check = "Check18", .table = "cw_zj_ini", .key = "用户名"},
    {.check = "Check10", .table = "jzb"},
    {.check = "Check14", .table = "qm_cgfp", .key = "cgfpsqh"},
    {.check = "Check15", .table = "qm_xsfp", .key = "xsfpsqh"},
    {.check = "Check21", .table = "cw_kp_u", .key = "yh", .onlyColumn = "zy", .onlyValue = "上年结转"},
    {.check = "Check21", .table = "cw_kp_u_", .key = "yh", .onlyColumn = "zy", .onlyValue = "上年结转"},
    {.check = "Check20", .table = "xh", .key = "部门"},
};

const char *const kImportEvent = "数据导入";
// Attached creates and drops this schema name, and import_backup puts it before the table names it
// reads; both must use the same one.
const char *const kSourceAlias = "import_source";

// Finds the caption through the shared check string; a table whose check has no option gets an
// empty caption.
QString caption(const ImportTable &t)
{
    for (const ImportOption &o : kOptions)
        if (qstrcmp(o.check, t.check) == 0)
            return u(o.caption);
    return {};
}

// How one table is copied: the columns both account sets have, by name,
// without the row's own number.
struct Plan {
    // Points into the constant kTables, so it stays valid however the plans are copied.
    const ImportTable *row = nullptr;
    // Parallel to sourceColumns: entry i of both lists is the same column. stageRows depends on
    // this when it matches the values it reads to the columns it fills.
    QStringList columns;       // as the current account set spells them
    QStringList sourceColumns; // the same, as the backup spells them
    // Spelled as in columns, and empty when the table has no such rule. copySql uses this spelling
    // on the source as well: SQLite ignores case in column names, and the staging table is created
    // with the current names.
    QString key, onlyColumn, alsoUnique;

    QString label() const { return u("%1（%2）").arg(caption(*row), u(row->table)); }
};

QString columnIn(const QStringList &columns, const QString &name)
{
    for (const QString &c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// Reads both table layouts and writes nothing. It throws when either account set lacks the table
// or a column the copy rules need, so the import can be refused before the first row is added.
Plan makePlan(db::Connection &conn, db::Connection &backup, const ImportTable &t)
{
    const QString table = u(t.table);
    const db::TableInfo &mine = conn.tableInfo(table);
    if (!mine.exists)
        throw db::Error(u("当前帐套中没有表 %1。").arg(table));
    const db::TableInfo &theirs = backup.tableInfo(table);
    if (!theirs.exists)
        throw db::Error(u("备份数据文件中没有表 %1。").arg(table));
    Plan plan;
    plan.row = &t;
    const QString own = numbering_column(conn, table);
    for (const QString &c : mine.columns) {
        // A number taken over from the backup could already belong to another row here.
        if (c.compare(own, Qt::CaseInsensitive) == 0)
            continue;
        const QString theirName = columnIn(theirs.columns, c);
        // Only shared columns go into the plan: one the backup alone has is dropped, and one the
        // current table alone has is not named in the INSERT, so it takes its default.
        if (!theirName.isEmpty()) {
            plan.columns << c;
            plan.sourceColumns << theirName;
        }
    }
    // Searches the shared columns, so a name missing on either side fails. A null name gives an
    // empty string, which copySql takes as no such condition.
    const auto needed = [&](const char *name) {
        if (!name)
            return QString();
        const QString c = columnIn(plan.columns, u(name));
        if (c.isEmpty())
            throw db::Error(u("表 %1 在备份数据文件或当前帐套中没有列 %2。").arg(table, u(name)));
        return c;
    };
    plan.key = needed(t.key);
    plan.onlyColumn = needed(t.onlyColumn);
    plan.alsoUnique = needed(t.alsoUnique);
    return plan;
}

// One INSERT … SELECT from `source`: the first backup row of each trimmed
// key (an empty key is no key), and only where the current table has none.
// The first rows are found from the keys alone, so only they are sorted.
// Every value comes in mended as a bound text is (db/upgrade/storedtexts.h), keys
// compared so too: on a file by the statement, on a server by COPY, which
// stages them mended.
QString copySql(const Plan &p, const QString &target, const QString &source, db::Backend backend)
{
    // Rows staged on a server were mended on their way in, so there the expression stays as it is.
    const auto mended = [backend](const QString &expr) {
        return backend == db::Backend::SQLite ? db::storable_text_sql(expr) : expr;
    };
    QStringList names, values;
    for (const QString &c : p.columns) {
        names << db::quoted_name(c);
        // The key is also stored trimmed: 'A01 ' in the backup becomes 'A01' here. Other columns
        // keep their spaces.
        values << mended((c == p.key ? QStringLiteral("trim(s.%1)") : QStringLiteral("s.%1")).arg(db::quoted_name(c)));
    }
    // This arg fills %1 with the column and leaves %2 open for the row alias, set later to s for
    // the outer rows and to k for the subquery.
    const QString only = p.onlyColumn.isEmpty() ? QString() : QStringLiteral("%2.%1 = ?").arg(db::quoted_name(p.onlyColumn));
    QStringList where;
    if (!only.isEmpty())
        where << only.arg(QStringLiteral("s"));
    if (!p.key.isEmpty()) {
        // Take backup keys '', 'A', 'A ' and 'B' while the current table has 'B': the first 'A' is
        // the lowest of its group and is added, 'A ' is not the first, '' is no key, and 'B'
        // exists already. The column filter must stand inside the subquery too. If row 3 of a key
        // fails the filter and row 7 passes, an unfiltered minimum would pick 3, the outer filter
        // would drop it, and the key would be lost.
        const QString key = db::quoted_name(p.key), order = db::dialect::stored_order(backend);
        where << QStringLiteral("s.%1 in (select min(k.%1) from %2 k%3 group by %4)")
                     .arg(order, source, only.isEmpty() ? QString() : QStringLiteral(" where ") + only.arg(QStringLiteral("k")),
                          mended(QStringLiteral("trim(k.%1)").arg(key)))
              << QStringLiteral("trim(s.%1) <> ''").arg(key)
              << QStringLiteral("not exists (select 1 from %1 d where d.%2 = %3)")
                     .arg(target, key, mended(QStringLiteral("trim(s.%1)").arg(key)));
        // Compared in the form it will be stored in, mended but not trimmed, unlike the key.
        if (!p.alsoUnique.isEmpty())
            where << QStringLiteral("not exists (select 1 from %1 d where d.%2 = %3)")
                         .arg(target, db::quoted_name(p.alsoUnique), mended(QStringLiteral("s.%1").arg(db::quoted_name(p.alsoUnique))));
    }
    QString sql = QStringLiteral("insert into %1 (%2) select %3 from %4 s")
                      .arg(target, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')), source);
    // A table with neither key nor filter, such as jzb, gets no condition, and all its rows are
    // added each time the import runs.
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // The copies take their numbers in the backup's order, not the plan's.
    return sql + QStringLiteral(" order by s.") + db::dialect::stored_order(backend);
}

QVariantList copyParams(const Plan &p)
{
    if (p.onlyColumn.isEmpty())
        return {};
    // One value for each question mark copySql writes: one for the outer rows, and a second for
    // the subquery when there is a key. A change to the placeholders there must be matched here.
    const QString value = u(p.row->onlyValue);
    return p.key.isEmpty() ? QVariantList{value} : QVariantList{value, value};
}

// On the server the backup's rows go into a temporary table first, through
// COPY, and are copied from there by the same statement as on a file.
void stageRows(db::Connection &conn, db::Connection &backup, const Plan &p)
{
    QStringList names, sources;
    for (const QString &c : p.columns)
        names << db::quoted_name(c);
    for (const QString &c : p.sourceColumns)
        sources << db::quoted_name(c);
    const QString table = db::quoted_name(u(p.row->table));
    // The false condition copies the column types without rows. The table goes with the
    // transaction, so the next plan can create it again under the same name.
    conn.execute(QStringLiteral("create temp table import_rows on commit drop as select %1 from %2 where 1 = 0")
                     .arg(names.join(QLatin1Char(',')), table));
    QSqlQuery read(backup.database());
    // Rows are read once from first to last, so the query need not keep those already passed.
    read.setForwardOnly(true);
    // Staged in the backup's order, which the copy keeps (a narrow table's
    // covering index would give another).
    db::run(read, QStringLiteral("select %1 from %2 order by rowid").arg(sources.join(QLatin1Char(',')), table), {});
    const int width = int(names.size());
    // Each call hands over one backup row, value i going to column i of names; false ends the
    // copy.
    conn.copyIn(QStringLiteral("import_rows"), names, [&](QVariantList &row) {
        if (!read.next())
            return false;
        for (int i = 0; i < width; ++i)
            row << read.value(i);
        return true;
    });
}

QString backupUri(const QString &path)
{
    // Encoding keeps characters of the name from being read as URI syntax: /data/a?b.obn becomes
    // file:/data/a%3Fb.obn?mode=ro. The slashes stay, and mode=ro keeps the attached backup from
    // being written or created.
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/"))
           + QStringLiteral("?mode=ro");
}

// The backup attached to the file's connection for as long as it lives.
class Attached {
public:
    Attached(db::Connection &conn, const QString &path) : m_conn(conn)
    {
        // If this throws, the object was never built and its destructor does not run, so a detach
        // follows only a successful attach.
        m_conn.execute(QStringLiteral("attach database ? as ") + QLatin1String(kSourceAlias), {backupUri(path)});
    }
    ~Attached()
    {
        // An exception must not leave a destructor, so a failed detach is dropped here.
        try {
            m_conn.execute(QStringLiteral("detach database ") + QLatin1String(kSourceAlias));
        } catch (...) {
        }
        m_conn.statementCache().clear(); // its statements named the attached tables
    }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;

private:
    // Not owned; the connection must outlive this object.
    db::Connection &m_conn;
};

} // namespace

std::span<const ImportOption> import_options()
{
    return kOptions;
}

std::span<const ImportTable> import_tables()
{
    return kTables;
}

void register_backup_source(const QString &path, const QString &osFamily)
{
    platform::write_access_data_source(u(kBackupSource), path.trimmed(), shell::workgroup_file_path(), osFamily);
}

db::Outcome import_backup(db::Connection &conn, const QString &path, const QSet<QString> &tickedChecks,
                          const ImportProgress &progress)
{
    const QString file = path.trimmed();
    const QString user = shell::app().login.userName.trimmed();
    const QString recordDetail = u("数据/") + user;
    // Serves the checks and the closing record. Each table works on a copy of it whose detail also
    // names the table.
    shell::WriteFailure failure{.text = u("错误2001"),
                                .title = {},
                                .icon = platform::Icon::Information,
                                .event = u(kImportEvent),
                                .detail = recordDetail + QStringLiteral("/%1")};

    // Stays open beyond the checks because stageRows reads from it during the copy.
    db::Connection backup;
    QList<Plan> plans;
    try {
        if (file.isEmpty())
            throw db::Error(u("没有指定备份数据文件。"));
        if (!plain_file_name(file))
            throw db::Error(u(kBadFileName));
        if (is_current_account_set(conn, file))
            throw db::Error(u("备份数据文件就是当前帐套，不能导入。"));
        backup.openFileReadOnly(file);
        if (db::schema_version(backup) > db::latest_schema_version())
            throw db::Error(u("备份数据文件的版本比本程序新，请先升级本程序。"));
        // All plans are made before the first write, so a column missing from the last ticked
        // table stops the import with nothing copied.
        for (const ImportTable &t : kTables)
            if (tickedChecks.contains(u(t.check)))
                plans << makePlan(conn, backup, t);
    } catch (const std::exception &e) {
        return shell::failed_write(conn, failure, db::error_text(e));
    }

    const bool onFile = conn.backend() == db::Backend::SQLite;
    // Optional so that a server import attaches nothing and a file import can detach before the
    // closing record.
    std::optional<Attached> attached;
    if (onFile && !plans.isEmpty()) {
        try {
            attached.emplace(conn, file);
        } catch (const std::exception &e) {
            return shell::failed_write(conn, failure, db::error_text(e));
        }
    }
    // The attached backup has tables of the same names, so on SQLite the target is named with its
    // schema.
    const QString main = onFile ? QStringLiteral("main.") : QString();
    for (qsizetype i = 0; i < plans.size(); ++i) {
        const Plan &plan = plans.at(i);
        const QString table = db::quoted_name(u(plan.row->table));
        if (progress)
            progress(int(i) + 1, int(plans.size()), plan.label());
        shell::WriteFailure tableFailure = failure;
        tableFailure.detail = recordDetail + QLatin1Char('/') + plan.label() + QStringLiteral("：%1");
        // Staging and insert belong in one write: the staging table would be gone after a commit
        // between them.
        db::Outcome copied = shell::run_write(conn, tableFailure, [&] {
            QString source = QLatin1String(kSourceAlias) + QLatin1Char('.') + table;
            if (!onFile) {
                stageRows(conn, backup, plan);
                source = QStringLiteral("import_rows");
            }
            conn.execute(copySql(plan, main + table, source, conn.backend()), copyParams(plan));
            return db::Outcome::done();
        });
        // Later tables and the closing record are skipped; Attached detaches as the method
        // returns.
        if (!copied) {
            copied.dbWords = plan.label() + QLatin1Char('\n') + copied.dbWords;
            return copied;
        }
    }
    attached.reset();
    backup.close();

    // A write of its own after the tables are committed, so a failure here undoes none of them.
    return shell::run_write(conn, failure, [&] {
        shell::write_log(conn, u(kImportEvent), recordDetail, 0);
        return db::Outcome::done(u("数据导入结束！"), {}, platform::Icon::Information);
    });
}

} // namespace admin
