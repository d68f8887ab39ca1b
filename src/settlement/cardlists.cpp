/*
 * Reads the lists and statements of the settlement windows and copies invoice numbers from the
 * settlement cards to the stock and sales lines. Sales lines in c_xs point to their card through
 * 销售结算, purchase receipts in c_jh through 进货结算, and CardKind chooses between the two sides. The
 * queries return rows ready for display; uninvoiced_totals then sums such a result without going
 * back to the database. Only copy_invoice_numbers writes, and it does so in one transaction.
 */
#include "settlement/cardlists.h"

#include "settlement/texts.h"

#include "common/money.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "shell/writes.h"

#include <QHash>

namespace settlement {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A cell as a Money amount: its number, or the number its text begins with.
common::Money amount_of(const QVariant &v)
{
    // A null counts as zero in the sums.
    if (v.isNull())
        return {};
    // Numeric cells are converted directly; only text goes through the leading-number reading.
    return common::is_number(v) ? common::Money::fromDouble(v.toDouble())
                                : common::Money::fromText(v.toString());
}

common::Money column_sum(const db::QueryRows &rows, const QString &column)
{
    const qsizetype c = rows.columns.indexOf(column);
    common::Money sum;
    // A result without the named column sums to zero instead of failing.
    if (c < 0)
        return sum;
    for (const QVariantList &row : rows.rows)
        sum += amount_of(row.value(c));
    return sum;
}

// A card's rows in line order.
QString card_order(CardKind kind)
{
    // The text is placed straight after order by in the queries below, so it has to remain a plain
    // column list.
    return kind == CardKind::Purchase ? QStringLiteral("进货核算卡号, 进货号") : QStringLiteral("销售核算卡号, 销售调单");
}

} // namespace

db::QueryRows statement_lines(db::Connection &conn, const QString &number)
{
    // 毛利 is computed by the database, so it is null on a line where either amount is null.
    return db::query_rows(conn,
                          QStringLiteral("select 销售调单,销售类别,业务员,产品名称,规格,材质,调拨数量,实发数量,销售价格,总金额,"
                                         "成本金额,(总金额-成本金额) as 毛利,发票号 from c_xs where 销售结算=? "
                                         "order by 销售调拨单号, 分录id"),
                          {number.trimmed()});
}

StatementHeader statement_header(db::Connection &conn, const QString &number)
{
    StatementHeader h;
    const db::QueryRows card = db::query_rows(
        conn, QStringLiteral("select 用户名称, 机构名称 from cw_hsk_xs where 销售核算卡号=?"), {number.trimmed()});
    // Anything but exactly one card gives an empty header.
    if (card.rows.size() != 1)
        return h;
    h.customer = card.rows.first().value(0).toString().trimmed();
    h.organisation = card.rows.first().value(1).toString().trimmed();
    const db::QueryRows customer = db::query_rows(
        conn, QStringLiteral("select 开户银行, 帐号, 地址 from t_yhda where 用户名称=? and 性质='外'"), {h.customer});
    // The customer is looked up by the name on the card. When that does not lead to exactly one
    // record, name and organisation are still returned, while account and address stay empty.
    if (customer.rows.size() != 1)
        return h;
    const QVariantList &row = customer.rows.first();
    // Bank and account number are joined with a slash, which is there even if one of them is
    // blank.
    h.account = row.value(0).toString().trimmed() + QLatin1Char('/') + row.value(1).toString().trimmed();
    h.address = row.value(2).toString();
    return h;
}

db::QueryRows card_view_rows(db::Connection &conn, CardKind kind)
{
    // The view name and sort columns are inserted as text because SQL identifiers cannot be bound
    // as parameters.
    return db::query_rows(conn, QStringLiteral("select * from %1 order by 用户名称, %2")
                                    .arg(s(tables(kind).view), card_order(kind)));
}

db::QueryRows card_view_month(db::Connection &conn, CardKind kind, const QDate &dayInMonth)
{
    // The range runs from the first of the month up to, but not including, the first of the next.
    // A day in December therefore ends the range at 1 January of the following year, and times
    // during the last day are still included.
    const QDate first(dayInMonth.year(), dayInMonth.month(), 1);
    return db::query_rows(conn,
                          QStringLiteral("select * from %1 where 申请时间>=? and 申请时间<? order by %2")
                              .arg(s(tables(kind).view), card_order(kind)),
                          {first.toString(Qt::ISODate), first.addMonths(1).toString(Qt::ISODate)});
}

db::Outcome copy_invoice_numbers(db::Connection &conn, CardKind kind)
{
    return shell::run_write(conn, {.text = s(kCopyFailed)}, [&]() -> db::Outcome {
        int written = 0;
        if (kind == CardKind::Sales) {
            // The where clause matters as much as the subquery: without it, lines whose card has
            // no number would have their 发票号 overwritten with null. A null number fails the <>
            // comparison just as an empty one does.
            written = conn.execute(QStringLiteral(
                "update c_xs set 发票号=(select trim(k.发票号) from cw_hsk_xs k where k.销售核算卡号=c_xs.销售结算) "
                "where 销售结算 in (select 销售核算卡号 from cw_hsk_xs where 发票号<>'')"));
        } else {
            // Amounts are reset to 0 first, so a receipt without invoice rows ends at 0 and does
            // not keep an old figure. The loop below then fills in the others.
            written = conn.execute(QStringLiteral(
                "update c_jh set 进货发票号=(select trim(k.进货发票号) from cw_hsk_jh k where k.进货核算卡号=c_jh.进货结算), "
                "发票总金额=0 where 进货结算 in (select 进货核算卡号 from cw_hsk_jh where 进货发票号<>'')"));
            // Each line is invoiced by its own rows: the card's whole amount
            // on every line would count a card as often as it has lines.
            QHash<QPair<QString, QString>, common::Money> invoiced;
            db::Recordset rows;
            // The join restricts the rows to the cards the update above has just handled.
            rows.open(QStringLiteral("select f.hsk_jh, f.rkh, f.zje from qm_cgfp f "
                                     "inner join cw_hsk_jh k on k.进货核算卡号=f.hsk_jh where k.进货发票号<>''"),
                      conn);
            for (; !rows.eof(); rows.moveNext())
                invoiced[{rows.text(QStringLiteral("hsk_jh")), rows.text(QStringLiteral("rkh"))}] +=
                    amount_of(rows.value(QStringLiteral("zje")));
            rows.close();
            // Several invoice rows for one receipt on one card are added up before writing: 300
            // and 200 give a single update with 500. Card and receipt must both match, so a
            // receipt that is now on another card is not touched.
            const QString set = QStringLiteral("update c_jh set 发票总金额=? where 进货号=? and 进货结算=?");
            for (auto it = invoiced.cbegin(); it != invoiced.cend(); ++it)
                conn.execute(set, {it.value().toDouble(), it.key().second, it.key().first});
        }
        // The value returned is that of the first update; the amount updates are not added to it.
        return db::Outcome::done().with(written);
    });
}

db::QueryRows unsettled_receipts(db::Connection &conn)
{
    // Goods that were only moved or processed in house are kept out by their 进货方式, leaving
    // receipts still to be settled.
    return db::query_rows(
        conn, QStringLiteral("select 进货号, 供应商, 输入日期, 原进货合同, 产品名称, 产品编码, 规格, 材质, 数量, 件数, 单位, 进货员, "
                             "入库日期, 入库数量, 入库件数, 入库金额, 仓库, 库位编号, 入库员 from c_jh where 进货结算 is null "
                             "and 进货方式<>'移库' and 进货方式<>'加工' and 进货方式<>'开平' order by 进货号"));
}

db::QueryRows uninvoiced_lines(db::Connection &conn, Uninvoiced selection)
{
    QString where;
    // Each selection has to set a condition, since an empty one would leave the statement
    // malformed. NotOnCard looks at the card alone and can include lines that already have an
    // invoice number, whereas OnCardNotInvoiced is the part of NoInvoiceNumber that has a card.
    switch (selection) {
    case Uninvoiced::NoInvoiceNumber: where = QStringLiteral("发票号 is null"); break;
    case Uninvoiced::NotOnCard: where = QStringLiteral("销售结算 is null"); break;
    case Uninvoiced::OnCardNotInvoiced: where = QStringLiteral("发票号 is null and 销售结算 is not null"); break;
    }
    return db::query_rows(conn, QStringLiteral("select ") + db::shown_columns(conn, QStringLiteral("c_xs"))
                                    + QStringLiteral(" from c_xs where ") + where
                                    + QStringLiteral(" order by 销售部门, 购货单位, 销售调拨单号, 分录id"));
}

QString uninvoiced_totals(const db::QueryRows &rows, bool delivered)
{
    // The flag only changes which quantity is summed; the amount is 总金额 in both cases.
    const common::Money quantity = column_sum(rows, delivered ? QStringLiteral("实发数量") : QStringLiteral("调拨数量"));
    const common::Money amount = column_sum(rows, QStringLiteral("总金额"));
    return QStringLiteral("总数量是： ") + quantity.toPlainText() + QStringLiteral("吨  总金额是: ") + amount.toPlainText()
           + QStringLiteral(" 元");
}

} // namespace settlement
