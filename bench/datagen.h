#pragma once
// Builds throw-away account sets for the benchmarks: a temporary program
// folder, an account set from the schema steps (a SQLite file, or a database
// of its own on a PostgreSQL server), a signed-in user.
#include "purchasing/purchaseorder.h"

#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace db {
class Connection;
}

namespace bench {

enum class Where { File, Server };

// The server the server benchmarks use: TREVANTA_BENCH_PG, else the test
// server's TREVANTA_TEST_PG; empty when neither is set, and those benchmarks
// are then not registered.
QString server_url();

// An empty account set in a program folder of its own, opened as the main
// connection through data source vq.
class BenchAccountSet {
public:
    explicit BenchAccountSet(Where where = Where::File);
    ~BenchAccountSet();
    QString path() const { return m_path; }
    // The program folder: writer processes share it (registry, data source vq).
    QString home() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_database;
};

// Points this process at a program folder made by BenchAccountSet, opens the
// account set through data source vq and signs the bench user in.
void open_account_set_at(const QString &home);

// Signs the bench user in (张三, 002 of 0001) on the open main connection.
void sign_in_bench_user();

// Drops the server databases cards_account_set made; main calls it before
// the connections go.
void drop_server_databases();

// What a working account set of `cards` stock cards holds, for organisation
// 0001 (card numbers from K0001000000000-0):
// - c_jh: most cards received and printed; every `unprintedEvery`-th still
//   unprinted, every `unreceivedEvery`-th not yet received; 200 products
//   (codes 1.01.PPP.QQQQ) from five origins and 300 suppliers ("供应商N");
// - c_xs: a sales line on every tenth card, for 100 customers ("客户N");
// - t_yhda: the 300 suppliers (codes 0001000001…, kind 上) and the 100
//   customers (codes 0001100001…, kind 外);
// - t_rybm: ten staff (kStaffNames, ID 2 to 11) besides the administrator;
// - rz: one audit row per card, by the ten staff in turn, six in ten of them
//   "进货单录入";
// - xh: the purchase counter past the cards.
// With `settlement` (cards a multiple of 600, at least 6,000) it also holds:
// - cw_hsk_jh: one purchase card for each pair of stock cards of one supplier
//   among the first 90 % (J0001000000000…); every fifth card audited, with
//   its invoice list ",FJk" and one qm_cgfp row per line (zje = 1.17 × 入库金额);
//   the newest 10 % of the stock cards on no card;
// - c_xs: 400,000 sales lines in all at 200,000 cards (twice the cards):
//   cards/10 sales cards (XH0001000000000…) of 18 delivered lines each, for
//   customer 客户(k % 100), nine in ten audited with the list ",FXk" (the
//   lines' 发票号 still empty); cards/10 lines on no card, half of them
//   delivered; and the lines above;
// - xh: both card counters past their cards.
struct CardSet {
    int cards = 0;
    int unprintedEvery = 500;
    int unreceivedEvery = 1000;
    bool settlement = false;
    Where where = Where::File;
};

inline constexpr const char *kStaffNames[] = {"张三", "李四", "王五", "赵六", "钱七",
                                              "孙八", "周九", "吴十", "郑一", "冯二"};

// The account set of that many cards as the main connection, signed in as 张三
// (002) of 0001. Each size is generated once per run, in one transaction
// through prepared inserts, and reopened when a benchmark asks for it again;
// on the server it is a database of this run, dropped at its end.
db::Connection &cards_account_set(const CardSet &set);

// Fills the open main connection's account set as CardSet describes.
void fill_account_set(const CardSet &set);

// Line i of a purchase order as the order window fills it.
purchasing::OrderEntry order_line(int i);

// The rows one order line writes, as a bare program writes them: in one
// transaction the counter read (locked) and moved on, the stock card and the
// audit row, each statement prepared once.
class BareOrderLine {
public:
    explicit BareOrderLine(db::Connection &conn);
    void save(int i);

private:
    bool m_server = false;
    QSqlDatabase m_db;
    QSqlQuery m_begin, m_commit, m_counter, m_move, m_card, m_log;
};

// The writer mode of the benchmark executable ("writer HOME ORDERS engine|bare"):
// one desk of the parallel-order benchmarks, a process of its own.
int run_writer(const QStringList &args);

// The windows mode of the benchmark executable ("windows FILE FORM…"): a
// desk of its own that opens the account set file, opens the forms through
// the form registry and prints its resident memory before and after.
int run_windows(const QStringList &args);

} // namespace bench

namespace bench {

// Fund report data in the open main connection's account set (SQLite):
// `parties` counterparties 往来0… (even numbers customers 外, odd ones
// suppliers 上; units 分公司0…9 in turn; search codes wlN), each with an
// opening fund balance and 期初日期 2020-01-01 (every 50th without one); ten
// banks 银行0…9 opened 2020-01-01; `documents` fund documents over
// 2020-2022, four in five receipts and payments (sksj) and one in five
// expenses (cw_yzf, every third 代垫运杂费, every other confirmed);
// `salesLines` sales lines (c_xs, every other confirmed) and salesLines / 3
// received purchase lines (c_jh, kinds 采购, 移库, 加工, 开平 in turn).
void fill_fund_reports(db::Connection &conn, int parties, int documents, int salesLines);

// The account set of the report benchmarks: 200,000 stock cards as
// cards_account_set makes them (its own copy), plus customers up to 3,000
// (客户0 … 客户2999), 200 products in pc_cp under one category (产品0 …
// 产品199) and `salesLines` sales lines billed over 1,000 days from
// 2020-01-01 (as many each day), to customer 客户(i % 3000), of product
// 产品(i % 200), from one of three branches, nine in ten confirmed four days
// later, one in five on a settlement card. On the server with Where::Server.
db::Connection &reports_account_set(int salesLines, Where where = Where::File);

} // namespace bench

namespace bench {

// Stored statement months in qm_jxc: `months` months ending with
// the one before `next`, each of `rowsPerMonth` material rows dated on its
// last day (keys of the report set's products, its three branches and
// suppliers 供应N), written by one INSERT … SELECT per month.
void fill_statement_months(db::Connection &conn, const QDate &next, int months, int rowsPerMonth);

} // namespace bench

namespace bench {

// The monthly sales list (qm_month_xs) of `month` as 处理 would leave it, in
// the open main connection's account set: `rows` lines of 3,000 customers
// (客户N) over the month's first 28 days, by one INSERT … SELECT.
void fill_month_sales_list(db::Connection &conn, const QDate &month, int rows);

} // namespace bench

namespace bench {

// The step an older set of the benchmarks is at: before the steps that mend
// the texts and rebuild the sales lines.
inline constexpr int kOlderVersion = 119;

// An account-set file at `path` made by the steps up to `version`, holding
// `lines` sales lines of 1,000-line days for 3,000 customers and 200
// products (every column a sales note fills), in one transaction.
void make_older_sales_set(const QString &path, int lines, int version);

// The same on the server: a database of this run (dropped at its end) made
// by the steps up to `version` and holding the same lines; its name.
QString make_older_sales_server_set(int lines, int version);
// A database of this run copied from `from` (CREATE DATABASE … TEMPLATE),
// its URL; drop_server_database drops it.
QString server_copy_of(const QString &from, const QString &name);
void drop_server_database(const QString &name);

} // namespace bench
