/*
 * Empties chosen groups of tables and writes the table t_yhda to a text file. groupDeletes is the
 * single source of what a group removes: initialise runs its statements, and group_tables reads
 * the table names out of the same SQL, so the two cannot drift apart. Both operations report
 * through db::Outcome, and the export also turns exceptions into one, telling a full disk from
 * other failures.
 */
#include "admin/initialisation.h"

#include "admin/tablefacts.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/statement.h"
#include "platform/diskroom.h"
#include "platform/paths.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "db/sqlname.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#include <cerrno>

namespace admin {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// One delete of a group; kept rows are named by bound values.
struct Delete {
    const char *sql;
    // Bound to the question marks of the statement in order; empty where it has none.
    QVariantList params = {};
};

// A row without a login or unit code is not one of the kept rows: the
// comparisons name the null case, which `<>` alone would keep.
QList<Delete> groupDeletes(InitGroup group)
{
    switch (group) {
    case InitGroup::Business:
        return {{"delete from c_xs"},       {"delete from c_jh"},      {"delete from cw_hsk_xs"},
                {"delete from cw_hsk_xs_mx"}, {"delete from cw_fp_jh"},  {"delete from sksj"},
                {"delete from cw_yzf"},     {"delete from rep_rbb"},   {"delete from cw_zj_ini"},
                {"delete from jxcbb"},      {"delete from qm_cgfp"},   {"delete from qm_xsfp"},
                {"delete from cw_hsk_jh"},  {"delete from cw_kp_u"},   {"delete from cw_kp_u_"},
                {"delete from qm_xsfx_mx"}, {"delete from jzb"},       {"delete from xh"},
                {"delete from qm_yw_yeb"},  {"delete from qm_jg"},     {"delete from qm_tzd"},
                {"delete from qm_jxc"}};
    case InitGroup::Products:
        return {{"delete from pc_cp"}};
    case InitGroup::Banks:
        return {{"delete from qm_bank"}};
    // Basic also empties pc_cp and qm_bank, so ticking it includes the Products and Banks groups;
    // ticking them as well merely deletes twice. A t_rybm row goes only if both its name and its
    // login differ from the kept ones: a row with a null name and the login w stays, because the
    // second half of the condition is false.
    case InitGroup::Basic:
        return {{"delete from t_yhda"},
                {"delete from pc_cp"},
                {"delete from pc_fk"},
                {"delete from pc_cd"},
                {"delete from qm_bank"},
                {"delete from qm_b_pjxm"},
                {"delete from qm_b_fyxm"},
                {"delete from t_jgsz where 机构编码 is null or 机构编码<>?", {u("0001")}},
                {"delete from t_rybm where (人员名称 is null or 人员名称<>?) and (login is null or login<>?)",
                 {QString::fromLatin1(shell::kAdminName), QStringLiteral("w")}}};
    }
    return {};
}

QString auditPrefix(InitGroup group)
{
    // Products and Banks share the prefix of Basic, so the audit text does not tell these three
    // apart.
    return group == InitGroup::Business ? u("业务数据/") : u("基本数据/");
}

const char *const kInitEvent = "系统初始化";

} // namespace

QStringList group_tables(InitGroup group)
{
    QStringList tables;
    // Cut at its spaces, "delete from pc_cp" gives delete, from and pc_cp, and field 2 is the
    // table. Each statement in groupDeletes must therefore keep this opening with single spaces.
    for (const Delete &d : groupDeletes(group))
        tables << QString::fromUtf8(d.sql).section(QLatin1Char(' '), 2, 2);
    return tables;
}

db::Outcome initialise(db::Connection &conn, const QList<InitGroup> &ticked)
{
    const QString user = shell::app().login.userName.trimmed();
    // This fixed list decides the order, and a repeated tick has no effect: a list of Basic,
    // Business, Business runs Business and then Basic, once each.
    for (const InitGroup group : {InitGroup::Business, InitGroup::Products, InitGroup::Banks, InitGroup::Basic}) {
        if (!ticked.contains(group))
            continue;
        const shell::WriteFailure failure{.text = QStringLiteral("%1"),
                                          .title = u("系统提示"),
                                          .icon = platform::Icon::Information,
                                          .event = u(kInitEvent),
                                          .detail = auditPrefix(group) + user + QStringLiteral("/%1")};
        db::Outcome outcome = shell::run_write(conn, failure, [&] {
            for (const Delete &d : groupDeletes(group))
                conn.execute(QString::fromUtf8(d.sql), d.params);
            shell::write_log(conn, u(kInitEvent), auditPrefix(group) + user, 0);
            return db::Outcome::done();
        });
        if (!outcome)
            return outcome;
    }
    // Also reached when no group was ticked, so the closing message alone does not prove that
    // something was deleted.
    return db::Outcome::done(u("初始化结束！"), QStringLiteral("sys"), platform::Icon::Information);
}

QString counterparty_export_file()
{
    return platform::program_folder() + QStringLiteral("/tmp/yh.ini");
}

namespace {

// A full disk is said the shared way, with the folder the file goes in.
db::Outcome fullDisk(const QString &folder)
{
    return db::Outcome::failed(u("导出没有完成！\n") + shell::disk_full_text(folder), {}, u("系统提示"),
                               platform::Icon::Information);
}

} // namespace

db::Outcome export_counterparties(db::Connection &conn, const QString &path)
{
    const db::Outcome ok = db::Outcome::done(QStringLiteral("ok"), {}, platform::Icon::Information);
    try {
        // The row's own number is left out of the file but still sorts it, so repeated exports
        // keep one order. Without such a column the name is empty, no column is skipped and no
        // order is asked for.
        const QString own = numbering_column(conn, QStringLiteral("t_yhda"));
        QStringList columns;
        for (const QString &c : conn.tableInfo(QStringLiteral("t_yhda")).columns)
            if (c.compare(own, Qt::CaseInsensitive) != 0)
                columns << db::quoted_name(c);
        const QString order = own.isEmpty() ? QString() : QStringLiteral(" order by ") + db::quoted_name(own);
        const db::QueryRows rows =
            db::query_rows(conn, QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from t_yhda") + order);
        if (rows.rows.isEmpty())
            return ok;
        QString text;
        for (const QVariantList &row : rows.rows) {
            // The comma comes before each value, so a line starts with one: the values 12, null
            // and " ab " give ",12,,ab".
            for (const QVariant &v : row)
                text += QLatin1Char(',') + (v.isNull() ? QString() : v.toString().trimmed());
            text += QStringLiteral("\r\n");
        }
        // In the desk's own code page: the file is for reading on this desk.
        QStringEncoder encode(QStringConverter::System);
        // The whole text is encoded in memory first, so the exact byte count is known for the room
        // check and for the check of the write.
        const QByteArray bytes = encode(text);
        const QString folder = QFileInfo(path).absolutePath();
        // QSaveFile does not create missing folders, so the path is made beforehand.
        QDir().mkpath(folder);
        // The room is looked at before anything is written: a file that
        // cannot fit is never begun, and an old export stays as it was.
        if (!platform::room_for(folder, bytes.size()))
            return fullDisk(folder);
        // QSaveFile writes to a temporary file and replaces the target at commit. A return before
        // that drops the temporary file and leaves an earlier export untouched.
        QSaveFile file(path);
        bool written = file.open(QIODevice::WriteOnly);
        written = written && file.write(bytes) == bytes.size();
        // ENOSPC from the write or from the flush at commit, whatever size
        // the file has: the temporary file is gone by the time it is known.
        const bool noSpace = !written && errno == ENOSPC;
        // Skipped after a failed open or write, so an incomplete file does not replace the target.
        written = written && file.commit();
        if (!written && (noSpace || errno == ENOSPC || !platform::room_for(folder, bytes.size())))
            return fullDisk(folder);
        // Caught by the handler below, so the caller gets a failed outcome with the file's error
        // text instead of an exception.
        if (!written)
            throw db::Error(u("文件无法写入：") + path, file.errorString());
    } catch (const std::exception &e) {
        // Errors from reading the table land here as well. The folder's room is looked at once
        // more, because a full disk may be the cause behind the exception.
        const QString folder = QFileInfo(path).absolutePath();
        return db::Outcome::failed(shell::no_room_at(folder) ? u("导出没有完成！\n") + shell::disk_full_text(folder)
                                                             : u("导出没有完成！"),
                                   db::error_text(e), u("系统提示"), platform::Icon::Information);
    }
    return ok;
}

} // namespace admin
