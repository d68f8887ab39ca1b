// Invoices at 180,000 invoice rows of each kind, 3,600 cards of 50 lines:
// one card's invoice rows as the entry windows list them, one invoice number
// as the VAT view reads it, and the audit of a 50-line card, each next to
// the same rows read or written by plain statements written here.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "invoices/entry.h"
#include "invoices/vatview.h"
#include "shell/appstate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <memory>

namespace {

using bench::bare_rows;
using bench::versus_bare;
using invoices::Side;

constexpr int kRows = 180000;
constexpr int kLinesPerCard = 50;
constexpr int kCards = kRows / kLinesPerCard;

// The text must equal the printf patterns in invoiced(): card 7 is J0001000000007 for purchase and
// XH0001000000007 for sales. A k past the last card gives a number that finds no rows, so callers
// take it modulo kCards.
QString card_number(Side side, int k)
{
    return (side == Side::Purchase ? QStringLiteral("J0001") : QStringLiteral("XH0001"))
           + QStringLiteral("%1").arg(k, 9, 10, QLatin1Char('0'));
}

// Line i is on card i / 50 and carries one invoice row; three rows share an invoice number.
std::unique_ptr<bench::BenchAccountSet> invoiced()
{
    auto set = std::make_unique<bench::BenchAccountSet>();
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    // The row count is filled in before the inserts are appended, so arg() does not meet the %09d
    // of their printf calls, which it could take for place markers.
    const QString numbers = QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) ")
                                .arg(kRows);
    // Fifty lines in a row share their card, their supplier and, as 500 is a multiple of 50, their
    // receipt date.
    conn.execute(numbers + QStringLiteral(
                               "insert into c_jh (进货号, 供应商, 产品名称, 规格, 入库日期, 入库数量, 入库金额, 进货方式, 进货结算, "
                               "发票总金额) select 'K' || i, '供应商' || (i / 50 % 300), '产品' || (i % 200), 'Φ20', "
                               "date('2020-01-01', '+' || (i / 500) || ' days'), 10, 38000, '买断', "
                               "printf('J0001%09d', i / 50), 44460 from n"));
    conn.execute(numbers + QStringLiteral(
                               "insert into qm_cgfp (cgfpsqh, fph, sl, dj, jse, zje, rkh, rq, kpr, gys, bz, hsk_jh) "
                               "select printf('FJ0001%09d', i), 'P' || (i / 3), 10, 3800, 6460, 44460, 'K' || i, "
                               "date('2020-01-01', '+' || (i / 500) || ' days'), '开票员', '供应商' || (i / 50 % 300), '-', "
                               "printf('J0001%09d', i / 50) from n"));
    // 销售调单 ends in -1, and xsdh below is built the same way; the sales joins depend on the two
    // being equal.
    conn.execute(numbers + QStringLiteral(
                               "insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 产品名称, 规格, 实发数量, 总金额, "
                               "发票金额, 销售结算) select 'Y' || i, 1, 'Y' || i || '-1', '客户' || (i / 50 % 100), "
                               "'产品' || (i % 200), 'Φ20', 5, 21000, 24570, printf('XH0001%09d', i / 50) from n"));
    conn.execute(numbers + QStringLiteral(
                               "insert into qm_xsfp (xsfpsqh, fph, zje, xse, sl, jsh, rq, kpr, yh, bz, xsdh) "
                               "select printf('FX0001%09d', i), 'S' || (i / 3), 24570, 3570, 5, printf('XH0001%09d', i / 50), "
                               "date('2020-01-01', '+' || (i / 500) || ' days'), '开票员', '客户' || (i / 50 % 100), '-', "
                               "'Y' || i || '-1' from n"));
    const QString cards = QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) ")
                              .arg(kCards);
    // The card totals match their fifty lines: 50 * 10 = 500 and 50 * 38000 = 1900000 here, 50 * 5
    // = 250 and 50 * 21000 = 1050000 for sales.
    conn.execute(cards + QStringLiteral("insert into cw_hsk_jh (进货核算卡号, 机构名称, 申请时间, 用户名称, 核算数量, 核算金额) "
                                        "select printf('J0001%09d', i), '总公司', '2020-01-01', '供应商' || (i % 300), 500, "
                                        "1900000 from n"));
    conn.execute(cards + QStringLiteral("insert into cw_hsk_xs (销售核算卡号, 用户名称, 机构名称, 申请时间, 销售数量, 销售金额, "
                                        "作废标记) select printf('XH0001%09d', i), '客户' || (i % 100), '总公司', '2020-01-01', "
                                        "250, 1050000, 5 from n"));
    tx.commit();
    conn.execute(QStringLiteral("analyze"));
    return set;
}

// One card's invoice rows with their lines (range(0): 0 purchase, 1 sales), a different card each time.
void BM_InvoiceRowsByCard(benchmark::State &state)
{
    const auto set = invoiced();
    db::Connection &conn = shell::app().mainConnection();
    const Side side = state.range(0) ? Side::Sales : Side::Purchase;
    // The invoices of one card share a date in this data, so the second sort column decides the
    // order. The join yields 50 rows for a card.
    const QString bare = side == Side::Purchase
                             ? QStringLiteral("select f.fph, f.gys, f.sl, f.dj, f.jse, f.zje, f.rq, f.kpr, f.bz, f.cgfpsqh, "
                                              "c_jh.进货号, c_jh.产品名称, c_jh.规格, c_jh.材质, c_jh.颜色 from qm_cgfp f, c_jh "
                                              "where c_jh.进货号 = f.rkh and f.hsk_jh = ? order by f.rq, f.cgfpsqh")
                             : QStringLiteral("select f.yh, f.fph, f.sl, f.zje, f.xse, f.rq, f.kpr, f.bz, f.xsfpsqh, "
                                              "c_xs.销售调单, c_xs.产品名称, c_xs.规格, c_xs.材质, c_xs.颜色 from qm_xsfp f, c_xs "
                                              "where c_xs.销售调单 = f.xsdh and f.jsh = ? order by f.rq, f.xsfpsqh");
    // The engine lambda advances k and the bare one just reads it, so both use the same card if
    // the engine goes first. Counting starts at card 1 and wraps to 0 after 3599.
    int k = 0;
    versus_bare(
        state,
        [&] {
            const QString card = card_number(side, ++k % kCards);
            return qsizetype((side == Side::Purchase ? invoices::purchase_card_invoices(conn, card)
                                                     : invoices::sales_card_invoices(conn, card))
                                 .rows.size());
        },
        [&] { return bare_rows(conn, bare, {QVariant(card_number(side, k % kCards))}); });
}
BENCHMARK(BM_InvoiceRowsByCard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The rows of one invoice number with their lines, as the VAT view reads and lays them out.
void BM_InvoiceRowsByNumber(benchmark::State &state)
{
    const auto set = invoiced();
    db::Connection &conn = shell::app().mainConnection();
    const Side side = state.range(0) ? Side::Sales : Side::Purchase;
    // Purchase invoice numbers begin with P, sales numbers with S. There are 180000 / 3 = 60,000
    // of each, which is the modulus below, and a number finds three rows.
    const QString prefix = side == Side::Purchase ? QStringLiteral("P") : QStringLiteral("S");
    const QString bare = side == Side::Purchase
                             ? QStringLiteral("select f.gys, f.sl, f.zje, f.jse, f.dj, f.rq, f.kpr, f.bz, c_jh.产品名称, c_jh.规格 "
                                              "from qm_cgfp f, c_jh where c_jh.进货号 = f.rkh and f.fph = ? order by f.cgfpsqh")
                             : QStringLiteral("select f.yh, f.sl, f.zje, f.xse, f.rq, f.kpr, f.bz, c_xs.产品名称, c_xs.规格 "
                                              "from qm_xsfp f, c_xs where c_xs.销售调单 = f.xsdh and f.fph = ? order by f.xsfpsqh");
    int k = 0;
    versus_bare(
        state,
        [&] {
            return qsizetype(invoices::vat_invoice(conn, side, prefix + QString::number(++k % (kRows / 3))).lines.size());
        },
        [&] { return bare_rows(conn, bare, {QVariant(prefix + QString::number(k % (kRows / 3)))}); });
}
BENCHMARK(BM_InvoiceRowsByNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The finance audit of a 50-line purchase card, next to the same reads and
// writes by plain statements in one transaction.
void BM_AuditFiftyLineCard(benchmark::State &state)
{
    const auto set = invoiced();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    // The statements are prepared once, outside the timed lambdas, so the bare runs pay for
    // binding and execution alone.
    QSqlQuery begin(db), commit(db), card(db), sums(db), list(db), stamp(db), log(db);
    // begin immediate takes SQLite's write lock before the first read, so no other writer can get
    // in between the reads and the writes that follow.
    begin.prepare(QStringLiteral("begin immediate"));
    commit.prepare(QStringLiteral("commit"));
    card.prepare(QStringLiteral("select 进货核算卡号 from cw_hsk_jh where 进货核算卡号 = ?"));
    sums.prepare(QStringLiteral("select f.sl, f.zje from qm_cgfp f, c_jh where c_jh.进货号 = f.rkh and f.hsk_jh = ?"));
    list.prepare(QStringLiteral("select distinct fph from qm_cgfp where hsk_jh = ? order by fph"));
    stamp.prepare(QStringLiteral("update cw_hsk_jh set 财务审核 = ?, 发票数量 = ?, 发票金额 = ?, 进货发票号 = ? "
                                 "where 进货核算卡号 = ?"));
    log.prepare(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', '2026-03-05 08:30:00', "
                               "'采购结算财务审核', ?, 0)"));
    // Binds by position and throws on failure, so a broken bare statement ends the run instead of
    // yielding a time.
    const auto exec = [](QSqlQuery &q, const QVariantList &values) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    };
    int k = 0;
    versus_bare(
        state,
        [&] {
            const db::Outcome done = invoices::audit_card(conn, Side::Purchase, card_number(Side::Purchase, ++k % kCards));
            if (!done)
                state.SkipWithError(done.text.toStdString().c_str());
            // The count is fixed at the 50 lines of a card, to stand beside the rows counted by
            // the bare run.
            return qsizetype(kLinesPerCard);
        },
        [&] {
            const QString number = card_number(Side::Purchase, k % kCards);
            exec(begin, {});
            exec(card, {number});
            // Steps onto the card row to carry out the read; the value itself is not used. The
            // statement stays open until finish() below.
            card.next();
            exec(sums, {number});
            double quantity = 0, amount = 0;
            qsizetype rows = 0;
            // A card adds up to 50 * 10 = 500 and 50 * 44460 = 2223000, and rows ends at 50.
            for (; sums.next(); ++rows) {
                quantity += sums.value(0).toDouble();
                amount += sums.value(1).toDouble();
            }
            exec(list, {number});
            QString numbers;
            while (list.next())
                numbers += QLatin1Char(',') + list.value(0).toString();
            exec(stamp, {QStringLiteral("张三"), quantity, amount, numbers, number});
            exec(log, {QString(QStringLiteral("结算号/") + number)});
            // The selects are reset before the commit, because a read statement left open would
            // keep SQLite's read transaction going past it.
            card.finish();
            sums.finish();
            list.finish();
            exec(commit, {});
            return rows;
        });
}
// With one engine call per iteration, 200 fixed iterations audit cards 1 to 200 of the 3,600, so
// the engine does not meet a card it has already stamped.
BENCHMARK(BM_AuditFiftyLineCard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

} // namespace
