/*
 * Builds, lists and deletes settlement cards of both kinds with the same SQL, filled in from a
 * table of names per kind. The link between a line and its card is the stamp column alone: null
 * means free, a card number means settled. candidate_lines offers the free lines of a partner,
 * create_card stamps the chosen ones and totals what it stamped, and delete_card sets the stamps
 * back to null, which makes the lines free again. Both writes run their checks and updates inside
 * shell::run_write.
 */
#include "settlement/cards.h"

#include "settlement/texts.h"

#include "common/money.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "shell/appstate.h"
#include "shell/counters.h"
#include "shell/lookups.h"
#include "shell/writes.h"

namespace settlement {

namespace {

// The initialisers are positional and all of one type, so two swapped entries still compile and
// put the wrong column into the SQL. Keep the order of CardTables here and in kSales.
const CardTables kPurchase{"cw_hsk_jh", "进货核算卡号", "核算数量", "核算金额", "v_hsk_jh", "c_jh", "进货号", "进货结算",
                           "供应商", "入库数量", "入库金额", "qm_cgfp", "hsk_jh", "上", "J"};
const CardTables kSales{"cw_hsk_xs", "销售核算卡号", "销售数量", "销售金额", "v_hsk_xs", "c_xs", "销售调单", "销售结算",
                        "购货单位", "实发数量", "总金额", "qm_xsfp", "jsh", "外", "XH"};

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The conditions a line must meet to be offered, and still meet when it is stamped.
QString offered(CardKind kind)
{
    // Each text holds one question mark, for the partner. candidate_lines binds it alone and
    // create_card binds it third, after number and key, so another placeholder here would upset
    // the parameters of both.
    return kind == CardKind::Purchase
               ? QStringLiteral("供应商=? and 入库数量<>0 and 进货结算 is null and 进货方式<>'移库' and 进货方式<>'开平'")
               : QStringLiteral("购货单位=? and 销售结算 is null and 实发数量<>0");
}

// The organisation's next number of the kind; the shared recordset the
// counter works through is closed again whatever happens.
QString next_card_counter(db::Connection &conn, CardKind kind, const QString &orgCode)
{
    return shell::next_counter(kind == CardKind::Purchase ? shell::Counter::PurchaseCard : shell::Counter::SalesCard,
                               orgCode, conn);
}

common::Money money(const QVariant &v)
{
    // A null quantity or amount counts as zero; the sales condition does not test 总金额, so a null
    // can reach the totals.
    return v.isNull() ? common::Money() : common::Money::fromDouble(v.toDouble());
}

} // namespace

const CardTables &tables(CardKind kind)
{
    return kind == CardKind::Purchase ? kPurchase : kSales;
}

QStringList partner_names(db::Connection &conn, CardKind kind, const QString &typed)
{
    return shell::lookup::names(
        shell::lookup::counterparties(conn, typed, s(tables(kind).partnerKind), shell::lookup::Match::Beginning));
}

std::optional<QString> partner_remark(db::Connection &conn, CardKind kind, const QString &name)
{
    const db::QueryRows rows = db::query_rows(conn, QStringLiteral("select 备注 from t_yhda where 用户名称=? and 性质=?"),
                                              {name.trimmed(), s(tables(kind).partnerKind)});
    // No match and several matches both give nullopt, as the name then does not identify one
    // partner. A partner with an empty remark gives an empty string instead, so callers can tell
    // the two apart.
    if (rows.rows.size() != 1)
        return std::nullopt;
    return rows.rows.first().first().toString().trimmed();
}

db::QueryRows candidate_lines(db::Connection &conn, CardKind kind, const QString &partner)
{
    // The builder window looks up the key, quantity and amount columns by name in this result, so
    // 进货号, 入库数量 and 入库金额, or 销售调单, 实发数量 and 总金额, have to stay in the lists.
    const QString columns =
        kind == CardKind::Purchase
            ? QStringLiteral("进货号, 供应商, 输入日期, 原进货合同, 产品名称, 规格, 材质, 数量, 件数, 单位, 进货员, 入库日期, "
                             "入库数量, 入库件数, 入库金额, 仓库, 产地, 入库员 from c_jh")
            : QStringLiteral("销售调单, 分录id, 产品名称, 规格, 型号, 材质, 产地, 实发数量, 总金额, 报表日期 from c_xs");
    const QString order = kind == CardKind::Purchase ? QStringLiteral(" order by 入库日期, 进货号")
                                                     : QStringLiteral(" order by 销售调拨单号, 分录id");
    return db::query_rows(conn, QStringLiteral("select ") + columns + QStringLiteral(" where ") + offered(kind) + order,
                          {partner.trimmed()});
}

db::Outcome create_card(db::Connection &conn, CardKind kind, const CardRequest &request)
{
    const CardTables &t = tables(kind);
    const QString partner = request.partner.trimmed();
    const QString orgCode = request.orgCode.trimmed();
    const QString orgName = request.orgName.trimmed();
    // Keys are trimmed, and blanks and repeats dropped: "A1", " A1" and "" leave one line, A1. A
    // repeat would otherwise fail below, because its first update has already filled the stamp,
    // and the whole card would be refused.
    QStringList lines;
    for (const QString &key : request.lines)
        if (const QString k = key.trimmed(); !k.isEmpty() && !lines.contains(k))
            lines << k;
    if (partner.isEmpty() || orgCode.isEmpty() || orgName.isEmpty() || !request.date.isValid() || lines.isEmpty())
        return db::Outcome::refused(s(kCheckAgain), s(kTitlePrompt));

    return shell::run_write(conn, {.text = s(kCardSaveFailed), .title = s(kTitlePrompt)}, [&]() -> db::Outcome {
        // The number is prefix, organisation code and counter run together: with code 02 and a
        // counter of 0007, a purchase card becomes J020007 and a sales card XH020007.
        const QString number = s(t.prefix) + orgCode + next_card_counter(conn, kind, orgCode).trimmed();
        // A line goes on the card only while it is still offered: another
        // desk may have put it on a card since the list was read.
        const QString stamp = QStringLiteral("update %1 set %2=?, 传送标记=0 where %3=? and ")
                                  .arg(s(t.line), s(t.stamp), s(t.lineKey))
                              + offered(kind);
        for (const QString &key : std::as_const(lines))
            if (conn.execute(stamp, {number, key, partner}) != 1)
                return db::Outcome::refused(s(kLineTaken).arg(key), s(kTitlePrompt));

        common::Money quantity, amount;
        db::Recordset stamped;
        // The totals are read back by the new stamp, not taken from the window, so they match the
        // lines as stored now. Two lines of 2.5 and 1.25 give the card 3.75.
        stamped.open(QStringLiteral("select %1, %2 from %3 where %4=?").arg(s(t.lineQuantity), s(t.lineAmount), s(t.line), s(t.stamp)),
                     conn, db::Recordset::Lock::ReadOnly, {number});
        for (; !stamped.eof(); stamped.moveNext()) {
            quantity += money(stamped.value(s(t.lineQuantity)));
            amount += money(stamped.value(s(t.lineAmount)));
        }
        stamped.close();

        conn.execute(QStringLiteral("insert into %1 (%2, 机构名称, 申请时间, 用户名称, %3, %4) values (?, ?, ?, ?, ?, ?)")
                         .arg(s(t.card), s(t.number), s(t.quantity), s(t.amount)),
                     {number, orgName, request.date.toString(Qt::ISODate), partner, quantity.toDouble(), amount.toDouble()});
        const char *saved = kind == CardKind::Purchase ? kPurchaseCardSaved : kSalesCardSaved;
        return db::Outcome::done(s(saved).arg(number), s(kTitlePrompt)).numbered(number);
    });
}

db::Outcome delete_card(db::Connection &conn, CardKind kind, const QString &numberText)
{
    const CardTables &t = tables(kind);
    const QString number = numberText.trimmed();
    return shell::run_write(conn, {.text = s(kDeleteFailed), .title = s(kTitleSystem)}, [&]() -> db::Outcome {
        // The card is held until it is gone: an audit cannot slip in between.
        const db::QueryRows card = db::query_rows(
            conn,
            QStringLiteral("select 财务审核 from %1 where %2=?").arg(s(t.card), s(t.number)) + db::dialect::lock_rows(conn.backend()),
            {number});
        // An empty number counts as not found whatever the query returned, so the statements below
        // never run with an empty key.
        if (number.isEmpty() || card.empty())
            return db::Outcome::notFound(s(kNoDocument), s(kTitleSystem));
        if (!card.rows.first().first().toString().trimmed().isEmpty())
            return db::Outcome::refused(s(kDeleteAudited).arg(number), s(kTitleSystem));
        const int invoices =
            conn.scalar(QStringLiteral("select count(*) from %1 where %2=?").arg(s(t.invoices), s(t.invoiceCard)), {number})
                .toInt();
        if (invoices > 0)
            return db::Outcome::refused(s(kDeleteHasInvoices).arg(number), s(kTitleSystem));

        // The stamp has to become null, not an empty string, because the offer condition tests for
        // is null. The lines are freed before the card row goes.
        conn.execute(QStringLiteral("update %1 set %2=null where %2=?").arg(s(t.line), s(t.stamp)), {number});
        conn.execute(QStringLiteral("delete from %1 where %2=?").arg(s(t.card), s(t.number)), {number});
        // Only the sales kind has detail rows in cw_hsk_xs_mx; they go together with the card.
        if (kind == CardKind::Sales)
            conn.execute(QStringLiteral("delete from cw_hsk_xs_mx where 销售核算卡号=?"), {number});
        return db::Outcome::done(s(kDeleted), s(kTitleSystem));
    });
}

QStringList card_numbers(db::Connection &conn, CardKind kind)
{
    const CardTables &t = tables(kind);
    QStringList out;
    db::Recordset rs;
    rs.open(QStringLiteral("select %1 from %2 order by %1").arg(s(t.number), s(t.card)), conn);
    for (; !rs.eof(); rs.moveNext())
        out << rs.text(s(t.number)).trimmed();
    rs.close();
    return out;
}

db::QueryRows card_rows(db::Connection &conn, CardKind kind, const QString &number)
{
    const CardTables &t = tables(kind);
    // The view is filtered by the card table's own number column name, so it has to expose that
    // column unchanged.
    return db::query_rows(conn, QStringLiteral("select * from %1 where %2=?").arg(s(t.view), s(t.number)),
                          {number.trimmed()});
}

} // namespace settlement
