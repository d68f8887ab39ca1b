/*
 * Lists and edits two small tables, pc_fk with a rate for each name and pc_cd with places of
 * origin. Input is tested before run_write is called, except that delete_origin reports an
 * unusable number from inside it. The warehouse writes put their condition into the SQL statement
 * itself and read the result from the number of rows it changed, instead of querying first. A rate
 * is checked and stored through the same leading_number conversion.
 */
#include "masterdata/warehouses.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/writes.h"

namespace masterdata {

std::vector<WarehouseRow> list_warehouses(db::Connection &conn)
{
    db::Recordset rs;
    // The alias must stay as it is: the loop reads the rate by that name, not as ccf.
    rs.open(QStringLiteral("select 分库名称,ccf as 仓储费率 from pc_fk order by id"), conn);
    std::vector<WarehouseRow> rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.text(QStringLiteral("分库名称")), rs.number(QStringLiteral("仓储费率"))});
    rs.close();
    return rows;
}

namespace {

const QString kSystemTitle = QStringLiteral("系统提示！");

// The title is empty unless given, so the two empty-box messages for warehouses go out without
// one.
db::Outcome say(const char *text, const QString &title = {}, platform::Icon icon = platform::Icon::Information)
{
    return db::Outcome::refused(QString::fromUtf8(text), title, icon);
}

// Recorded under the window's caption: these writes have no audit event of their own.
shell::WriteFailure failure(const char *caption, const QString &text = QStringLiteral("%1"),
                            const QString &title = kSystemTitle, platform::Icon icon = platform::Icon::Critical)
{
    return {text, title, icon, QString::fromUtf8(caption)};
}

// Returns an empty text when the rate can be stored. Only the leading number is judged, so "0.5 x"
// is tested as 0.5.
QString rate_out_of_range(const QString &rateText)
{
    return common::out_of_range_text({{QStringLiteral("仓库费率"), common::leading_number(rateText)}});
}

} // namespace

db::Outcome add_warehouse(db::Connection &conn, const QString &nameText, const QString &rateText)
{
    // Only the name is required here; an empty rate box is stored as 0.
    if (nameText.isEmpty())
        return say(kWarehouseEmptyName);
    if (const QString bad = rate_out_of_range(rateText); !bad.isEmpty())
        return db::Outcome::refused(bad, kSystemTitle, platform::Icon::Information);
    // Trimmed once, so the name that is inserted and the name that is looked for are the same.
    const QString name = nameText.trimmed();
    return shell::run_write(conn, failure("仓库维护"), [&] {
        // One statement, so two workstations cannot both add the same name.
        const int n = conn.execute(QStringLiteral("insert into pc_fk (分库名称, ccf) select ?, ? "
                                                  "where not exists (select 1 from pc_fk where 分库名称=?)"),
                                   {name, common::leading_number(rateText), name});
        // A count of 0 means the condition found the name already there, and nothing was inserted.
        return n == 1 ? db::Outcome::done() : say(kWarehouseExists, kSystemTitle);
    });
}

db::Outcome set_warehouse_rate(db::Connection &conn, const QString &nameText, const QString &rateText)
{
    // Refused here because leading_number would turn the empty box into 0 and overwrite the stored
    // rate.
    if (rateText.isEmpty())
        return say(kWarehouseEmptyRate);
    if (const QString bad = rate_out_of_range(rateText); !bad.isEmpty())
        return db::Outcome::refused(bad, kSystemTitle, platform::Icon::Information);
    const QString name = nameText.trimmed();
    return shell::run_write(conn, failure("仓库维护"), [&] {
        // Only a name that picks out exactly one warehouse is changed.
        const int n = conn.execute(QStringLiteral("update pc_fk set ccf=? where 分库名称=? "
                                                  "and (select count(*) from pc_fk where 分库名称=?)=1"),
                                   {common::leading_number(rateText), name, name});
        // No match and several matches both change 0 rows: with two warehouses of one name the
        // subquery yields 2, the condition fails and neither is touched. Both cases get the same
        // message.
        if (n != 1)
            return db::Outcome::notFound(QString::fromUtf8(kWarehouseNotFound), kSystemTitle,
                                         platform::Icon::Information);
        return db::Outcome::done(QString::fromUtf8(kWarehouseRateSaved), QStringLiteral("系统提示"),
                                 platform::Icon::Information);
    });
}

std::vector<OriginRow> list_origins(db::Connection &conn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select id, 产地, jc from pc_cd order by id"), conn);
    std::vector<OriginRow> rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.value(0).toLongLong(), rs.text(QStringLiteral("产地")), rs.text(QStringLiteral("jc"))});
    rs.close();
    return rows;
}

db::Outcome add_origin(db::Connection &conn, const QString &nameText, const QString &jcText)
{
    const QString tip = QStringLiteral("提示！");
    if (nameText.isEmpty() || jcText.isEmpty())
        return say(kOriginEmptyField, tip);
    // Passes a fixed text in place of the default "%1", and a milder icon than the other writes
    // here use.
    return shell::run_write(conn, failure("产地维护", QString::fromUtf8(kOriginNotSaved), tip, platform::Icon::Information),
                            [&] {
                                // No lookup for an existing name comes before the insert, unlike
                                // add_warehouse.
                                conn.execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"),
                                             {nameText.trimmed(), jcText.trimmed()});
                                return db::Outcome::done(QString::fromUtf8(kOriginSaved), tip,
                                                         platform::Icon::Information);
                            });
}

db::Outcome delete_origin(db::Connection &conn, const QString &idText)
{
    const std::optional<qint32> id = common::integer_key(idText);
    return shell::run_write(conn, failure("产地维护"), [&] {
        // The test of id comes first, so *id is read only when there is a number. An unusable
        // number and a number without a row end in the same outcome.
        if (!id || conn.execute(QStringLiteral("delete from pc_cd where id=?"), {*id}) == 0)
            return db::Outcome::notFound(QString::fromUtf8(kOriginNotFound), kSystemTitle, platform::Icon::Information);
        return db::Outcome::done(QString::fromUtf8(kOriginDeleted), {}, platform::Icon::Information);
    });
}

} // namespace masterdata
