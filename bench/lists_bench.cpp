// The lists windows show, at 10k, 200k and 1M stock cards, each next to the
// bare SELECT of the same rows. The bare SELECT is the plain query those rows
// need, written here on purpose: the engine's own text is never copied, so an
// engine query that stops using its index shows as a ratio, not as a faster
// copy.
#include "datagen.h"
#include "measure.h"

#include "masterdata/counterparty.h"
#include "purchasing/priceverification.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"
#include "db/connection.h"
#include "shell/logviewer.h"

#include <QSqlQuery>

namespace {

using bench::bare_rows;
using bench::versus_bare;

db::Connection &cards(const benchmark::State &state)
{
    return bench::cards_account_set({int(state.range(0))});
}

// The order window's pending (unprinted) orders.
void pending_orders(benchmark::State &state, db::Connection &conn)
{
    versus_bare(
        state, [&] { return qsizetype(purchasing::order_list(conn, QString()).rows.size()); },
        [&] {
            return bare_rows(conn, QStringLiteral("select 进货号, 供应商, 输入日期, 分公司, 进货方式, 原进货合同, 质保书号, "
                                                  "产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, "
                                                  "杂费, 估计运费, 产地, 进货员, 生产日期, 打印, 备注 from c_jh "
                                                  "where 打印=0 order by 进货号"));
        });
}

void BM_PendingOrderList(benchmark::State &state)
{
    pending_orders(state, cards(state));
}

// The same list on an account set on the server.
void BM_PendingOrderListServer(benchmark::State &state)
{
    pending_orders(state, bench::cards_account_set({int(state.range(0)), 500, 1000, false, bench::Where::Server}));
}

// The receipt window's orders awaiting receipt.
void BM_AwaitingReceiptList(benchmark::State &state)
{
    db::Connection &conn = cards(state);
    versus_bare(
        state, [&] { return qsizetype(purchasing::receipt_list(conn, QString()).rows.size()); },
        [&] {
            return bare_rows(conn, QStringLiteral("select * from v_c_jh_rk where 入库日期 is null order by 进货号"));
        });
}

// The price window's search by product code and origin: one product of 200.
void BM_PriceSearch(benchmark::State &state)
{
    db::Connection &conn = cards(state);
    versus_bare(
        state,
        [&] {
            return qsizetype(
                purchasing::price_search(conn, QStringLiteral("1.01.007.0107"), QStringLiteral("唐山"), QString())
                    .rows.size());
        },
        [&] {
            return bare_rows(conn,
                             QStringLiteral("select 进货号,输入日期,进货方式,供应商,原进货合同,产品名称,产品编码,规格,材质,"
                                            "颜色,数量,单位,进货员,入库数量,仓库,入库日期,当前库存,估计进价,销售限价,"
                                            "入库员,产地,库位编号,标记 from c_jh where 产品编码 = ? and 产地 = ?"),
                             {QStringLiteral("1.01.007.0107"), QStringLiteral("唐山")});
        });
}

// The counterparty window's delete of a customer that sales lines still
// name: in one transaction the check finds the name by the code, looks for
// another counterparty of that name and counts the documents naming it,
// table by table, and refuses. The bare side runs the same four reads.
void BM_CounterpartyInUseCheck(benchmark::State &state)
{
    db::Connection &conn = cards(state);
    const QString code = QStringLiteral("0001100007");
    versus_bare(
        state,
        [&] {
            const db::Outcome r = masterdata::delete_counterparty(conn, code);
            return qsizetype(r.kind == db::Outcome::Kind::Refused ? r.value.toInt() : -1);
        },
        [&] {
            const auto first = [&](const QString &sql, const QVariantList &params) {
                QSqlQuery q(conn.database());
                q.setForwardOnly(true);
                q.prepare(sql);
                for (int i = 0; i < params.size(); ++i)
                    q.bindValue(i, params.at(i));
                q.exec();
                return q.next() ? q.value(0) : QVariant();
            };
            QSqlQuery(QStringLiteral("begin immediate"), conn.database());
            const QString name = first(QStringLiteral("select 用户名称 from t_yhda where 用户编码=?"), {code}).toString();
            first(QStringLiteral("select count(*) from t_yhda where 用户名称=? and 用户编码<>?"), {name, code});
            first(QStringLiteral("select count(*) from c_jh where 供应商=?"), {name});
            const qsizetype documents =
                first(QStringLiteral("select count(*) from c_xs where 购货单位=?"), {name}).toLongLong();
            QSqlQuery(QStringLiteral("rollback"), conn.database());
            return documents;
        });
}

// The audit-log viewer's list of one event kind by one user.
void BM_LogViewerList(benchmark::State &state)
{
    db::Connection &conn = cards(state);
    const shell::LogFilter filter{QStringLiteral("进货单录入"), QStringLiteral("张三.002")};
    versus_bare(
        state, [&] { return qsizetype(shell::query_log(conn, filter).rows.size()); },
        [&] {
            return bare_rows(conn,
                             QStringLiteral("select t_rybm.人员名称, rz.流水号, rz.使用时间, rz.功能, rz.号码 "
                                            "from rz join t_rybm on t_rybm.ID = 2 "
                                            "where rz.工号 = '002' and rz.功能 = ? order by rz.流水号"),
                             {QStringLiteral("进货单录入")});
        });
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(200000)->Arg(bench::kLargeCards);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

BENCHMARK(BM_PendingOrderList)->Apply(sizes);
BENCHMARK(BM_AwaitingReceiptList)->Apply(sizes);
BENCHMARK(BM_PriceSearch)->Apply(sizes);
BENCHMARK(BM_CounterpartyInUseCheck)->Apply(sizes);
BENCHMARK(BM_LogViewerList)->Apply(sizes);

// Registered only with a server to run on: without one it is simply absent.
const bool pendingOnServer = [] {
    if (bench::server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_PendingOrderListServer", BM_PendingOrderListServer)
        ->Arg(200000)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
    return true;
}();

} // namespace
