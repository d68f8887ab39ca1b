/*
 * Builds throw-away account sets for the benchmarks, as SQLite files or PostgreSQL databases, and
 * fills them with rows worked out from the row number, so that equal sizes give equal data. Apart
 * from the older sets, which use a connection of their own, a set is opened on the application's
 * main connection, and the row fillers write either through Inserter or by one INSERT … SELECT
 * that counts its own rows. Fillers depend on each other's formulas: names, codes, quantities and
 * prices written for one table are computed again for the next. Server databases carry the process
 * id in their names, and those kept for the whole run are listed until drop_server_databases()
 * removes them. BareOrderLine stands beside them as the plain-driver counterpart of saving an
 * order line.
 */
#include "datagen.h"

#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/upgrade/schema.h"
#include "db/transaction.h"

#include <QDate>
#include <QVariant>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <cstdio>
#include <exception>
#include <optional>

namespace bench {

// The benchmark's own variable wins over the tests' one. With neither set the result is empty,
// which the benchmarks take as "no server" and then leave their server cases unregistered.
QString server_url()
{
    const QString own = qEnvironmentVariable("TREVANTA_BENCH_PG");
    return own.isEmpty() ? qEnvironmentVariable("TREVANTA_TEST_PG") : own;
}

namespace {

// Swaps the path alone, so host, port, user and password stay those of the configured URL.
QString server_url_of(const QString &database)
{
    QUrl url(server_url());
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// Opens a connection of its own to the database named in the URL, since PostgreSQL cannot drop the
// database a session is connected to. It must stay outside a transaction, where CREATE DATABASE
// and DROP DATABASE are refused.
void server_admin(const QString &statement)
{
    db::Connection admin;
    admin.open(server_url());
    admin.execute(statement);
    admin.close();
}

// A database of this run on the server, made from the schema steps.
QString create_server_database(const QString &name)
{
    // The process id keeps two runs on one server apart: process 4711 asking for empty1 gets
    // trevanta_bench_4711_empty1. A database left under that name by an earlier process is dropped
    // first, and force ends sessions that would block the drop.
    const QString database = QStringLiteral("trevanta_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(name);
    server_admin(QStringLiteral("drop database if exists ") + database + QStringLiteral(" with (force)"));
    server_admin(QStringLiteral("create database ") + database);
    db::Connection conn;
    conn.open(server_url_of(database));
    shell::create_server_account_set(conn);
    conn.close();
    return database;
}

// Databases that live until drop_server_databases(). The card sets and the older sets are entered
// here; BenchAccountSet drops its own, and copies from server_copy_of() go through
// drop_server_database(). A static inside the function exists from the first call on, whatever the
// order of static initialisation.
QStringList &run_databases()
{
    static QStringList names;
    return names;
}


// After a bulk load: the planner's statistics, and on the server the rows'
// visibility settled as a working database's are, so that the first timed
// reads do not write every page again and autovacuum does not start on the
// new rows in the middle of a measurement.
void settle(db::Connection &conn)
{
    // PostgreSQL refuses VACUUM inside a transaction, so callers commit first.
    conn.execute(conn.backend() == db::Backend::PostgreSQL ? QStringLiteral("vacuum analyze") : QStringLiteral("analyze"));
}

// One statement prepared once and run for every row. On the server, where
// every statement is a round trip, an insert's rows are gathered and sent
// many to a statement; finish() sends what is left.
class Inserter {
public:
    // m_one is built from m_db, which works because m_db is declared before it.
    Inserter(db::Connection &conn, const QString &sql) : m_db(conn.database()), m_one(m_db)
    {
        // Prepared on both backends, so faulty SQL throws here and not at the first full batch.
        prepare(m_one, sql);
        // Cuts the statement behind its last " values ", eight characters long: "insert into t (a,
        // b) values (?, ?)" gives the head up to the opening bracket and the tuple "(?, ?)". An
        // UPDATE has no such word, keeps m_batch at 0 and runs row by row on the server too.
        const qsizetype values = sql.lastIndexOf(QLatin1String(" values "), -1, Qt::CaseInsensitive);
        if (conn.backend() != db::Backend::PostgreSQL || values < 0)
            return;
        m_head = sql.left(values + 8);
        m_tuple = sql.mid(values + 8);
        // Rows per statement follow from the marks in one tuple: 11 marks give 6000 / 11 = 545
        // rows, 31 give 193. Literals in the tuple do not count. The inner maximum avoids a
        // division by zero for a tuple without marks, the outer one keeps at least one row.
        m_batch = std::max<qsizetype>(1, kParametersPerStatement / std::max<qsizetype>(1, m_tuple.count(u'?')));
    }
    Inserter(const Inserter &) = delete;
    Inserter &operator=(const Inserter &) = delete;
    ~Inserter()
    {
        // Forgotten rows would leave a smaller data set and a flattering time, so the program
        // stops instead. While an exception is unwinding the check stays quiet, and the real error
        // is the one that gets reported.
        if (!m_pending.isEmpty() && std::uncaught_exceptions() == 0)
            qFatal("bench data: rows gathered but never sent (finish() missing)");
    }
    // Takes the values of one row in the order of the marks. When batching, the row is only
    // gathered, flat behind the earlier ones, and is not in the database until the batch fills or
    // finish() runs; a statement that reads these rows has to wait for that.
    void row(const QVariantList &values)
    {
        if (m_batch == 0) {
            run(m_one, values);
            return;
        }
        m_pending += values;
        if (++m_rows == m_batch)
            send();
    }
    // Does nothing when no rows wait, which is always so in row-by-row mode. More rows may follow,
    // since send() starts a new batch.
    void finish()
    {
        if (m_rows > 0)
            send();
    }

private:
    // The server's driver binds values as text into EXECUTE, so the count is
    // bounded by the statement's size rather than the protocol's.
    static constexpr qsizetype kParametersPerStatement = 6000;

    static void prepare(QSqlQuery &q, const QString &sql)
    {
        if (!q.prepare(sql))
            throw db::Error(QStringLiteral("bench data"), q.lastError().text());
    }
    // QSqlQuery reports failure by returning false; this turns it into an exception, so one bad
    // row ends the generation.
    static void run(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw db::Error(QStringLiteral("bench data"), q.lastError().text());
    }
    // Repeats the tuple behind the head: two rows of "(?, ?)" make "… values (?, ?), (?, ?)".
    QString statement(qsizetype rows) const
    {
        QStringList tuples(rows, m_tuple);
        return m_head + tuples.join(QStringLiteral(", "));
    }
    void send()
    {
        // Full batches share one statement, prepared when the first of them is sent; a small load
        // never needs it. A shorter rest has another number of tuples and therefore gets a
        // statement of its own.
        if (m_rows == m_batch) {
            if (!m_many) {
                m_many.emplace(m_db);
                prepare(*m_many, statement(m_batch));
            }
            run(*m_many, m_pending);
        } else {
            QSqlQuery tail(m_db);
            prepare(tail, statement(m_rows));
            run(tail, m_pending);
        }
        // Reached only after a successful send. If it threw, the rows stay pending and the
        // destructor's check relies on the exception in flight.
        m_pending.clear();
        m_rows = 0;
    }

    QSqlDatabase m_db;
    QSqlQuery m_one;
    std::optional<QSqlQuery> m_many;
    QString m_head, m_tuple;
    qsizetype m_batch = 0; // rows per statement; 0: each row on its own
    qsizetype m_rows = 0;
    QVariantList m_pending;
};

// marks(3) gives "?, ?, ?". The count has to equal the number of columns listed and of values
// passed to row().
QString marks(int n)
{
    return QStringLiteral("?, ").repeated(n - 1) + QLatin1Char('?');
}

// Pads with zeros on the left: digits(42, 9) is 000000042. A number longer than the width is
// written in full, not cut.
QString digits(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

const QString kOrigins[] = {QStringLiteral("鞍山"), QStringLiteral("本溪"), QStringLiteral("唐山"),
                            QStringLiteral("武汉"), QStringLiteral("宝山")};
// Repeats set the weights: six of the ten entries are 进货单录入. The log picks the entry by (i / 10) %
// 10 and the person by i % 10, so each person gets each kind of event.
const QString kEvents[] = {QStringLiteral("进货单录入"), QStringLiteral("进货单录入"), QStringLiteral("入库确认"),
                           QStringLiteral("进货单录入"), QStringLiteral("价格核定"),   QStringLiteral("进货单录入"),
                           QStringLiteral("登录系统"),   QStringLiteral("进货单录入"), QStringLiteral("退出系统"),
                           QStringLiteral("进货单录入")};

// The settlement cards and sales lines CardSet::settlement describes.
void fill_settlement(db::Connection &conn, int cards)
{
    const double vat = 1.17;
    Inserter purchaseCard(conn, QStringLiteral("insert into cw_hsk_jh (进货核算卡号, 机构名称, 申请时间, 用户名称, 核算数量, "
                                               "核算金额, 作废标记, 财务审核, 发票数量, 发票金额, 进货发票号) values (")
                                    + marks(11) + QLatin1Char(')'));
    // An update, so it runs at once for each row. The stock cards it stamps must already be in
    // c_jh, which is why fill_account_set() finishes its inserters before calling this function.
    Inserter stamp(conn, QStringLiteral("update c_jh set 进货结算=? where 进货号=?"));
    Inserter invoice(conn, QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, sl, dj, jse, zje, rkh, rq, kpr, gys, bz, hsk_jh) "
                                          "values (") + marks(12) + QLatin1Char(')'));
    // Stock card i has supplier i % 300, received quantity 20 + i % 7 (none
    // every unreceivedEvery-th) at price 3800 + i % 400, dated by i / 100.
    const int settled = cards / 10 * 9;
    const QDate start(2020, 1, 1);
    int card = 0;
    // A block of 600 stock cards holds each of the 300 suppliers twice, at j and j + 300, and each
    // pair makes one settlement card. 200,000 cards give 180,000 to settle, 300 blocks and 90,000
    // settlement cards. A last block that would not fit whole is left out, so 1,000 cards settle
    // 600 and not 900.
    for (int block = 0; block + 600 <= settled; block += 600) {
        for (int j = 0; j < 300; ++j, ++card) {
            const QString number = QStringLiteral("J0001") + digits(card, 9);
            // card % 5 equals j % 5, as each block adds 300 cards, so the audited cards belong to
            // the suppliers whose number divides by five.
            const bool audited = card % 5 == 0;
            double quantity = 0, amount = 0;
            // Quantity and price repeat the formulas of fill_account_set(), so the card's totals
            // agree with the stock cards under it. In block 0 with j = 1 these are cards 1 and
            // 301: 21 * 3801 + 20 * 4101 = 161,841 for a quantity of 41.
            for (const int i : {block + j, block + j + 300}) {
                const double q = 20 + i % 7;
                quantity += q;
                amount += q * (3800 + i % 400);
                // Has to be spelled exactly as fill_account_set() writes 进货号, or the stamp finds
                // no row.
                const QString line = QStringLiteral("K0001") + digits(i, 9) + QStringLiteral("-0");
                stamp.row({number, line});
                // An audited card gets one invoice per stock card. The number is 2 * card plus 0
                // or 1, so card 5 uses 10 and 11 and no number comes twice. Tax is the net amount
                // times 0.17, the total the net amount times 1.17.
                if (audited)
                    invoice.row({QString(QStringLiteral("FJ0001") + digits(2 * card + (i - block - j) / 300, 9)),
                                 QStringLiteral("FJ%1").arg(card), q, 3800 + i % 400, q * (3800 + i % 400) * (vat - 1),
                                 q * (3800 + i % 400) * vat, line, start.addDays(block / 100 + 30).toString(Qt::ISODate),
                                 QStringLiteral("开票员"), QStringLiteral("供应商%1").arg(j), QString(), number});
            }
            // A card not audited has nulls for the auditor and all invoice columns. The audited
            // total is the net amount with tax, equal to the sum of the two invoices above.
            purchaseCard.row({number, QStringLiteral("总公司"), start.addDays(block / 100 + 10).toString(Qt::ISODate),
                              QStringLiteral("供应商%1").arg(j), quantity, amount, 5,
                              audited ? QVariant(QStringLiteral("王会计")) : QVariant(), audited ? QVariant(quantity) : QVariant(),
                              audited ? QVariant(amount * vat) : QVariant(),
                              audited ? QVariant(QStringLiteral(",FJ%1").arg(card)) : QVariant()});
        }
    }
    // stamp needs no finish(): its updates have no tuple to gather and have already run.
    purchaseCard.finish();
    invoice.finish();

    Inserter salesCard(conn, QStringLiteral("insert into cw_hsk_xs (销售核算卡号, 用户名称, 机构名称, 申请时间, 销售数量, 销售金额, "
                                            "作废标记, 财务审核, 发票数量, 发票金额, 发票号) values (")
                                 + marks(11) + QLatin1Char(')'));
    Inserter line(conn, QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 进货单号, 产品名称, 规格, "
                                       "材质, 调拨数量, 实发数量, 销售价格, 总金额, 成本金额, 报表日期, 销售结算) values (")
                            + marks(16) + QLatin1Char(')'));
    int note = 0;
    const auto addLine = [&](int n, const QString &customer, bool delivered, const QVariant &salesCard, const QString &date) {
        const QString noteNumber = QStringLiteral("Y0001") + digits(n / 18, 9);
        const int stock = n % cards;
        const double q = 1 + n % 5;
        line.row({noteNumber, n % 18 + 1, QString(noteNumber + QLatin1Char('-') + QString::number(n % 18 + 1)),
                  QStringLiteral("总公司"), customer, QString(QStringLiteral("K0001") + digits(stock, 9) + QStringLiteral("-0")),
                  QStringLiteral("产品%1").arg(stock % 200), QStringLiteral("Φ%1").arg(10 + stock % 30), QStringLiteral("Q235"),
                  q, delivered ? QVariant(q) : QVariant(), 4200, q * 4200, q * 3900,
                  delivered ? QVariant(date) : QVariant(), salesCard});
    };
    // One sales card per ten stock cards, each over 18 lines. The running number starts at 0 and
    // moves in eighteens, so a sales card covers exactly one note. Nine cards in ten are audited.
    for (int k = 0; k < cards / 10; ++k) {
        const QString number = QStringLiteral("XH0001") + digits(k, 9);
        const QString customer = QStringLiteral("客户%1").arg(k % 100);
        const QString date = start.addDays(k / 20).toString(Qt::ISODate);
        const bool audited = k % 10 != 0;
        double quantity = 0;
        for (int l = 0; l < 18; ++l, ++note) {
            addLine(note, customer, true, number, date);
            // Repeats the quantity formula of addLine for the same running number, so that the
            // card's total is the sum of its lines. Change one and the other must follow.
            quantity += 1 + note % 5;
        }
        salesCard.row({number, customer, QStringLiteral("总公司"), date, quantity, quantity * 4200, 5,
                       audited ? QVariant(QStringLiteral("王会计")) : QVariant(), audited ? QVariant(quantity) : QVariant(),
                       audited ? QVariant(quantity * 4200) : QVariant(),
                       audited ? QVariant(QStringLiteral(",FX%1").arg(k)) : QVariant()});
    }
    // Lines still waiting for a sales card, every second one delivered. The running number goes on
    // from the loop above, so their notes do not collide with the settled ones. With 200,000 stock
    // cards the settled dates end on day 999 and these start on day 1000.
    for (int k = 0; k < cards / 10; ++k, ++note)
        addLine(note, QStringLiteral("客户%1").arg(k % 100), k % 2 == 0, QVariant(),
                start.addDays(cards / 200 + k / 100).toString(Qt::ISODate));
    salesCard.finish();
    line.finish();
    // Both counters end one above the highest number used here, as numbering began at 0. The row
    // for 0001 has to exist already; fill_account_set() inserts it just before.
    conn.execute(QStringLiteral("update xh set 进货核算卡号=?, 销售核算卡号=? where 部门='0001'"),
                 {digits(card, 9), digits(cards / 10, 9)});
}

} // namespace

// Fills the login fields directly, with no look-up or password check. The number 002 is also the
// one BareOrderLine writes into its log rows.
void sign_in_bench_user()
{
    auto &login = shell::app().login;
    login.userName = QStringLiteral("张三");
    login.userNumber = QStringLiteral("002");
    login.orgCode = QStringLiteral("0001");
    login.orgName = QStringLiteral("总公司");
}

// The home must already hold the data source vq, as the connection is opened through it. The
// environment is changed and the cached registry dropped before opening, or the old home's entry
// could still be used. Signing in comes after reset(), so the login is set on the fresh state.
void open_account_set_at(const QString &home)
{
    qputenv("TREVANTA_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    shell::app().reset();
    shell::app().mainConnection().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    sign_in_bench_user();
}

BenchAccountSet::BenchAccountSet(Where where)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    // Set here although open_account_set_at() sets it again: the data source is written before
    // that call and has to land in this home.
    qputenv("TREVANTA_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    if (where == Where::File) {
        m_path = shell::default_account_set_path();
        shell::create_account_set(m_path);
        platform::write_access_data_source(QStringLiteral("vq"), m_path, shell::workgroup_file_path(),
                                           QStringLiteral("B"));
    } else {
        // Gives each server set of the run its own name, empty1, empty2 and so on. With a fixed
        // name, create_server_database() would drop the set made before, along with its sessions.
        static int serial = 0;
        m_database = create_server_database(QStringLiteral("empty%1").arg(++serial));
        // A URL without a port falls back to 5432, the usual PostgreSQL port.
        const QUrl url(server_url());
        platform::write_server_data_source(QStringLiteral("vq"), url.host(), url.port(5432), m_database,
                                           url.userName(), QStringLiteral("B"));
    }
    open_account_set_at(m_dir.path());
}

BenchAccountSet::~BenchAccountSet()
{
    // The application lets go of the set first, then the server database is dropped. For a file
    // set m_database is empty and there is nothing to drop.
    shell::app().reset();
    platform::reset_registry_cache();
    if (!m_database.isEmpty())
        server_admin(QStringLiteral("drop database if exists ") + m_database + QStringLiteral(" with (force)"));
}

// Meant for the end of a run. The list is emptied too, so a second call drops nothing and a later
// cards_account_set() generates its database again instead of opening one that is gone.
void drop_server_databases()
{
    shell::app().reset();
    for (const QString &database : std::as_const(run_databases()))
        server_admin(QStringLiteral("drop database if exists ") + database + QStringLiteral(" with (force)"));
    run_databases().clear();
}

namespace {

// Throw-away rows go in without a journal and through a big cache; what is
// measured afterwards reads through the connection as the program opened it,
// as the bare baselines do.
class BulkLoad {
public:
    // Create it before the transaction of the load: SQLite does not switch the journal mode
    // properly inside one. Declared first, it is also destroyed last, so the settings come back
    // after the transaction has ended.
    explicit BulkLoad(db::Connection &conn) : m_conn(conn)
    {
        if (conn.backend() != db::Backend::SQLite)
            return;
        // The old settings are read before they are changed. On the server m_journal stays empty,
        // and the destructor takes that as the sign that nothing needs restoring.
        m_journal = conn.scalar(QStringLiteral("pragma journal_mode")).toString();
        m_cache = conn.scalar(QStringLiteral("pragma cache_size")).toLongLong();
        // Without a journal SQLite cannot roll back, so a load that fails leaves a file fit only
        // for deletion.
        conn.execute(QStringLiteral("pragma journal_mode = off"));
        // A negative size counts KiB: 262,144 KiB are 256 MiB.
        conn.execute(QStringLiteral("pragma cache_size = -262144"));
    }
    ~BulkLoad()
    {
        if (m_journal.isEmpty())
            return;
        // An exception leaving a destructor would end the program, so a failed restore is only
        // printed.
        try {
            m_conn.execute(QStringLiteral("pragma cache_size = ") + QString::number(m_cache));
            m_conn.execute(QStringLiteral("pragma journal_mode = ") + m_journal);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "the connection keeps the generation's settings: %s\n", e.what());
        }
    }
    BulkLoad(const BulkLoad &) = delete;
    BulkLoad &operator=(const BulkLoad &) = delete;

private:
    db::Connection &m_conn;
    QString m_journal;
    qlonglong m_cache = 0;
};

} // namespace

void fill_account_set(const CardSet &set)
{
    // Fills whatever set is open on the main connection, so it has to be opened, and still be
    // empty, before the call.
    db::Connection &conn = shell::app().mainConnection();
    // Throw-away data: no journal to keep; the indexes of the big tables are
    // made again after the rows, which is quicker than growing them row by row.
    QStringList indexes;
    const BulkLoad bulk(conn);
    if (conn.backend() == db::Backend::SQLite) {
        QSqlQuery q(conn.database());
        // Indexes SQLite makes itself for PRIMARY KEY and UNIQUE have no SQL text and cannot be
        // dropped; the condition leaves them in place.
        q.exec(QStringLiteral("select name, sql from sqlite_master where type = 'index' and sql is not null "
                              "and tbl_name in ('c_jh', 'c_xs', 'rz')"));
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            indexes << q.value(1).toString();
        }
        // The names are gathered first and the query closed before dropping, as SQLite refuses to
        // drop an index while a SELECT is still reading.
        q.finish();
        for (const QString &name : std::as_const(names))
            conn.execute(QStringLiteral("drop index \"%1\"").arg(name));
    }
    // Rows, counters and rebuilt indexes share one commit; one per row would dominate the time of
    // generation.
    db::Transaction tx(conn);

    Inserter staff(conn, QStringLiteral("insert into t_rybm (ID, 人员名称, login, 人员编码, 机构名称, 机构编码) "
                                        "values (?, ?, ?, ?, '总公司', '0001')"));
    // People get the IDs 2 to 11. The log below uses the same numbering: user 2 is kStaffNames[0].
    for (int k = 0; k < 10; ++k) {
        const QString name = QString::fromUtf8(kStaffNames[k]);
        staff.row({k + 2, name, QStringLiteral("u%1").arg(k + 2), QString(QStringLiteral("0001") + digits(k + 2, 4))});
    }

    Inserter partner(conn, QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values (?, ?, ?, ?)"));
    // Suppliers 供应商0 to 供应商299 match the i % 300 used for the stock cards. Customer codes start at
    // 100001, well above the supplier codes, so the two groups never share one.
    for (int k = 0; k < 300; ++k)
        partner.row({QString(QStringLiteral("0001") + digits(k + 1, 6)), QStringLiteral("供应商%1").arg(k),
                     QStringLiteral("GYS%1").arg(k), QStringLiteral("上")});
    for (int k = 0; k < 100; ++k)
        partner.row({QString(QStringLiteral("0001") + digits(100001 + k, 6)), QStringLiteral("客户%1").arg(k),
                     QStringLiteral("KH%1").arg(k), QStringLiteral("外")});

    Inserter card(conn, QStringLiteral("insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, "
                                       "质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 入库金额, "
                                       "单位, 进货员, 产地, 生产日期, 备注, 入库日期, 入库数量, 入库件数, 仓库, 当前库存, "
                                       "当前件数, 打印, 传送标记) values (")
                              + marks(31) + QLatin1Char(')'));
    Inserter line(conn, QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 进货单号, 调拨数量) "
                                       "values (?, 1, ?, ?, ?, 1)"));
    Inserter log(conn, QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values (?, ?, ?, ?, 0)"));

    const QDate start(2020, 1, 1);
    QString entered, received;
    for (int i = 0; i < set.cards; ++i) {
        // The date moves on one day per 100 cards, and the two strings are made once for each
        // hundred. Card 250 is entered on 2020-01-03 and received on 2020-01-07.
        if (i % 100 == 0) {
            entered = start.addDays(i / 100).toString(Qt::ISODate);
            received = start.addDays(i / 100 + 4).toString(Qt::ISODate);
        }
        const QString number = QStringLiteral("K0001") + digits(i, 9) + QStringLiteral("-0");
        // The settlement filler computes quantity and price again from i and does not read them
        // back; keep both places alike.
        const double quantity = 20 + i % 7;
        const double price = 3800 + i % 400;
        // unreceivedEvery and unprintedEvery are divisors and must not be zero. Card 0 always
        // meets both conditions. An unreceived card has nulls for the received date and quantity.
        const bool unreceived = i % set.unreceivedEvery == 0;
        card.row({number, QStringLiteral("HT%1").arg(i), QStringLiteral("买断"), entered, entered,
                  QStringLiteral("供应商%1").arg(i % 300), QStringLiteral("总公司"), QStringLiteral("-"),
                  QStringLiteral("产品%1").arg(i % 200),
                  QStringLiteral("1.01.%1.%2").arg(digits(i % 50, 3), digits(i % 200, 4)),
                  QStringLiteral("Φ%1").arg(10 + i % 30), QStringLiteral("Q235"), QStringLiteral("-"),
                  QStringLiteral("一级"), quantity, 3, price, quantity * price, QStringLiteral("吨"),
                  QStringLiteral("李四"), kOrigins[i % 5], QStringLiteral("2020-01-01"), QString(),
                  unreceived ? QVariant() : QVariant(received), unreceived ? QVariant() : QVariant(quantity), 3,
                  QStringLiteral("一号库"), quantity, 3, i % set.unprintedEvery == 0 ? 0 : 1, 1});
        // One card in ten gets a sales line of quantity 1, written without billing date or amount.
        // Dividing by ten first lets the customers run through all hundred: card 250 goes to 客户25.
        if (i % 10 == 0) {
            const QString note = QStringLiteral("X0001") + digits(i, 9);
            line.row({note, QString(note + QStringLiteral("-1")), QStringLiteral("客户%1").arg(i / 10 % 100), number});
        }
        const int user = 2 + i % 10;
        log.row({digits(user, 3), QString(entered + QStringLiteral(" 08:30:00")), kEvents[(i / 10) % 10],
                 QString(QString::fromUtf8(kStaffNames[user - 2]) + QLatin1Char('/') + number)});
    }
    // All rows have to be in the tables before the settlement updates and the index builds below,
    // and an inserter destroyed with rows still waiting stops the program.
    for (Inserter *rows : {&staff, &partner, &card, &line, &log})
        rows->finish();
    // Card numbers run from 0, so the counter set to the number of cards is past the last one
    // used. fill_settlement() updates this same row and therefore comes after it.
    conn.execute(QStringLiteral("insert into xh (部门, qc_cgdh) values ('0001', ?)"), {digits(set.cards, 9)});
    if (set.settlement)
        fill_settlement(conn, set.cards);
    // The saved CREATE INDEX texts are run again in the same transaction, so the set is never
    // committed without its indexes.
    for (const QString &sql : std::as_const(indexes))
        conn.execute(sql);
    tx.commit();
    if (conn.backend() == db::Backend::PostgreSQL)
        settle(conn);
}

db::Connection &cards_account_set(const CardSet &set)
{
    // One program folder for the whole run; each size is generated once.
    static QTemporaryDir home;
    // Remembers which set the main connection was last opened on by this function.
    static QString openKey;
    // Every setting that changes the rows belongs in the key, as it names both file and database:
    // 200,000 cards with 499 and 1000 give cards_200000_499_1000. A new field of CardSet that
    // alters the data must be added, or an older set would be taken for the new one.
    const QString key = QStringLiteral("cards_%1_%2_%3").arg(set.cards).arg(set.unprintedEvery).arg(set.unreceivedEvery)
                            + (set.settlement ? QStringLiteral("_settled") : QString());
    const bool server = set.where == Where::Server;
    const QString path = home.path() + QStringLiteral("/work/") + key + QStringLiteral(".dat");
    // Set on each call, even when the set is still open, because a BenchAccountSet used in between
    // points the environment at its own folder.
    qputenv("TREVANTA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    shell::AppState &a = shell::app();
    const QString wanted = (server ? QStringLiteral("server/") : QStringLiteral("file/")) + key;
    // The key alone is not enough: BenchAccountSet resets the application without touching
    // openKey, so the connection may be closed while the key still matches.
    if (a.mainConnection().isOpen() && openKey == wanted) {
        sign_in_bench_user();
        return a.mainConnection();
    }
    a.reset();
    openKey = wanted;
    db::Connection &conn = a.mainConnection();
    if (server) {
        // Must build the same name as create_server_database() does from this key; the look-up in
        // the list depends on it.
        const QString database = QStringLiteral("trevanta_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(key);
        if (run_databases().contains(database)) {
            conn.open(server_url_of(database));
        } else {
            std::fprintf(stderr, "generating %d stock cards on the server…\n", set.cards);
            // The name enters the list only once the database has been made, and its presence
            // there is what later calls take as "already generated".
            run_databases() << create_server_database(key);
            conn.open(server_url_of(database));
            fill_account_set(set);
        }
    } else if (QFileInfo::exists(path)) {
        // Opened by its path and not through the data source vq, which this function does not
        // write.
        conn.openFile(path);
    } else {
        std::fprintf(stderr, "generating %d stock cards…\n", set.cards);
        shell::create_account_set(path);
        conn.openFile(path);
        fill_account_set(set);
    }
    sign_in_bench_user();
    return conn;
}

// Only the specification varies with i, from Φ10 upwards; the date is fixed, so the entry does not
// depend on the day of the run.
purchasing::OrderEntry order_line(int i)
{
    using namespace purchasing;
    OrderEntry e = new_entry(QDate(2026, 3, 5));
    // These values are also literals in the INSERT of BareOrderLine. Keep both the same, or the
    // two sides no longer save the same order line.
    const std::pair<int, QString> boxes[] = {
        {SupplierBox, QStringLiteral("华东钢厂")}, {ProductNameBox, QStringLiteral("螺纹钢")},
        {ProductCodeBox, QStringLiteral("1.01.001.0001")}, {CertificateBox, QStringLiteral("ZB-7")},
        {SpecBox, QStringLiteral("Φ%1").arg(10 + i)}, {GradeBox, QStringLiteral("HRB400")},
        {ContractBox, QStringLiteral("HT2026-1")}, {ColourBox, QStringLiteral("黑")},
        {ClassBox, QStringLiteral("一级")}, {QuantityBox, QStringLiteral("25.125")},
        {PiecesBox, QStringLiteral("12")}, {PriceBox, QStringLiteral("3800")},
    };
    for (const auto &[box, value] : boxes)
        e.text[box] = value;
    e.combo[KindCombo] = QStringLiteral("买断");
    return e;
}

namespace {

void prepare(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare order"), q.lastError().text());
}

// An empty list binds nothing and keeps what was bound before; save() uses this for the counter
// query.
void run(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare order"), q.lastError().text());
}

} // namespace

// Prepares each statement once, so that save() pays only for running them. All of them sit on the
// same connection and thus share its transaction.
BareOrderLine::BareOrderLine(db::Connection &conn)
    : m_server(conn.backend() == db::Backend::PostgreSQL), m_db(conn.database()), m_begin(conn.database()), m_commit(conn.database()),
      m_counter(conn.database()), m_move(conn.database()), m_card(conn.database()), m_log(conn.database())
{
    // The server's driver prepares through SQL PREPARE, which takes no
    // BEGIN or COMMIT: those two run as plain statements there.
    if (!m_server) {
        // "immediate" takes SQLite's write lock at the start, so no other writer can move the
        // counter between reading and updating it.
        prepare(m_begin, QStringLiteral("begin immediate"));
        prepare(m_commit, QStringLiteral("commit"));
    }
    prepare(m_counter, QStringLiteral("select qc_cgdh from xh where 部门=?") + db::dialect::lock_rows(conn.backend()));
    prepare(m_move, QStringLiteral("update xh set qc_cgdh=? where 部门=?"));
    // The two marks are the card number and the specification. The amount is written out: 25.125 *
    // 3800 = 95,475, so it has to change along with quantity or price.
    prepare(m_card, QStringLiteral("insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, "
                                   "质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, "
                                   "估计运费, 杂费, 进货员, 产地, 生产日期, 备注, 入库金额, 传送标记) values "
                                   "(?, 'HT2026-1', '买断', '2026-03-05', '2026-03-05', '华东钢厂', '', 'ZB-7', "
                                   "'螺纹钢', '1.01.001.0001', ?, 'HRB400', '黑', '一级', 25.125, 12, 3800, '', "
                                   "0, 0, '', '', '2026-03-05', '', 95475, 2)"));
    prepare(m_log, QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', ?, '进货单录入', ?, 0)"));
}

// Saves one line in a transaction of its own, in four steps: read the counter, move it on, insert
// the card, write the log row.
void BareOrderLine::save(int i)
{
    if (m_server) {
        if (!m_begin.exec(QStringLiteral("begin")))
            throw db::Error(QStringLiteral("bare order"), m_begin.lastError().text());
    } else {
        run(m_begin, {});
    }
    try {
        // Bound separately, then run with an empty list, which leaves this value in place.
        m_counter.bindValue(0, QStringLiteral("0001"));
        run(m_counter, {});
        // The counter is text with leading zeros: "000200000" reads as 200000 and the new card
        // becomes B0001000200001-0. Without a row for 0001 the value is 0.
        const qlonglong value = m_counter.next() ? m_counter.value(0).toLongLong() : 0;
        // Closes the read before the same row is updated; on SQLite an open SELECT could stand in
        // the way of the commit.
        m_counter.finish();
        const QString counter = QStringLiteral("%1").arg(value + 1, 9, 10, QLatin1Char('0'));
        run(m_move, {counter, QStringLiteral("0001")});
        const QString number = QStringLiteral("B0001") + counter + QStringLiteral("-0");
        run(m_card, {number, QStringLiteral("Φ%1").arg(10 + i)});
        run(m_log, {QStringLiteral("2026-03-05 08:30:00"), QString(QStringLiteral("张三/") + number)});
    } catch (...) {
        // A failed line leaves nothing behind, as the engine's does.
        QSqlQuery(QStringLiteral("rollback"), m_db);
        // Passed on after the rollback, so the caller still sees the first error.
        throw;
    }
    if (m_server) {
        if (!m_commit.exec(QStringLiteral("commit")))
            throw db::Error(QStringLiteral("bare order"), m_commit.lastError().text());
    } else {
        run(m_commit, {});
    }
}

} // namespace bench

namespace bench {

void fill_fund_reports(db::Connection &conn, int parties, int documents, int salesLines)
{
    db::Transaction tx(conn);
    // As each statement begins with this counter, its mark takes the first parameter, the number
    // of rows; the other parameters follow in the order of the text.
    const QString numbers = QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) ");
    // Even numbers become customers (外), odd ones suppliers (上). Opening balances run from -3000
    // to 3000, so debts, credits and zeros all occur.
    conn.execute(numbers + QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质, 负责分公司, 期初日期, 期初余额) "
                                          "select printf('%06d', i), '往来' || i, 'wl' || i, "
                                          "case when i % 2 = 0 then '外' else '上' end, '分公司' || (i % 10), "
                                          "'2020-01-01', (i % 7) * 1000 - 3000 from n"),
                 {parties});
    // One party in fifty, those with i % 50 = 49, gets no row here, so the reports also meet
    // parties without an initial value.
    conn.execute(numbers + QStringLiteral("insert into cw_zj_ini (用户名, 初始值, 日期) select '往来' || i, (i % 5) * 500, "
                                          "'2020-01-01' from n where i % 50 <> 49"),
                 {parties});
    // Ten banks, 银行0 to 银行9, the same range the documents below draw from with i % 10.
    conn.execute(numbers + QStringLiteral("insert into qm_bank (bh, bank, zh, qc, qcrq) select i, '银行' || i, 'ZH' || i, "
                                          "100000, '2020-01-01' from n"),
                 {10});
    // Four fifths of the documents are receipts and payments, the rest fees: 50,000 make 40,000
    // and 10,000.
    const int receipts = documents * 4 / 5;
    // Every third document is a payment and carries a negative amount, so a plain sum gives the
    // balance.
    conn.execute(numbers + QStringLiteral("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额, 银行, 款项用途, 票据号, "
                                          "收款机构名称) select printf('S%09d', i), date('2020-01-01', '+' || (i % 1095) || "
                                          "' days'), case when i % 3 = 0 then '付款' else '收款' end, '往来' || (i % ?), "
                                          "case when i % 3 = 0 then -(100 + i % 900) else 100 + i % 900 end, '银行' || (i % 10), "
                                          "'货款', 'P' || i, '机构' || (i % 10) from n"),
                 {receipts, parties});
    // Every second fee has no actual amount, and every third is of the kind 代垫运杂费.
    conn.execute(numbers + QStringLiteral("insert into cw_yzf (费用登记号, 申请日期, 费用名称, 金额, 实际金额, 最终承担用户, 银行, "
                                          "申请机构名称, 记帐人员, 简要说明, 费用承担机构) select printf('F%09d', i), "
                                          "date('2020-01-01', '+' || (i % 1095) || ' days'), "
                                          "case when i % 3 = 0 then '代垫运杂费' else '费用' || (i % 20) end, 50 + i % 300, "
                                          "case when i % 2 = 0 then 50 + i % 300 end, '往来' || (i % ?), '银行' || (i % 10), "
                                          "'机构' || (i % 10), '张三', '说明', '机构' || (i % 10) from n"),
                 {documents - receipts, parties});
    conn.execute(numbers + QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 开单日期, 报表日期, 总金额, "
                                          "调拨数量, 实发数量) select printf('XS%09d', i / 10), i % 10, printf('XD%09d', i), "
                                          "'往来' || ((i % (? / 2)) * 2), date('2020-01-01', '+' || (i % 1095) || ' days'), "
                                          "case when i % 2 = 0 then date('2020-01-02', '+' || (i % 1095) || ' days') end, "
                                          "1000 + i % 5000, 2, case when i % 4 = 0 then 0 else 2 end from n"),
                 {salesLines, parties});
    // The same trick plus one picks the odd numbers, the suppliers. Receipts number a third of the
    // sales lines and spread evenly over four kinds of purchase.
    conn.execute(numbers + QStringLiteral("insert into c_jh (进货号, 供应商, 输入日期, 入库日期, 入库金额, 进货方式, 数量, 入库数量, "
                                          "估计进价, 当前库存, 标记) select printf('KF%09d', i), '往来' || ((i % (? / 2)) * 2 + 1), "
                                          "date('2020-01-01', '+' || (i % 1095) || ' days'), "
                                          "date('2020-01-03', '+' || (i % 1095) || ' days'), 2000 + i % 3000, "
                                          "case i % 4 when 0 then '采购' when 1 then '移库' when 2 then '加工' else '开平' end, "
                                          "3, 3, 1000, i % 5, i % 2 from n"),
                 {salesLines / 3, parties});
    tx.commit();
}

} // namespace bench

namespace bench {

db::Connection &reports_account_set(int salesLines, Where where)
{
    // Its own size of cards, so the other benchmarks' sets stay as they are.
    db::Connection &conn = cards_account_set({200000, 499, 1000, false, where});
    // The lines fill_account_set() writes leave 开单日期 out, so a fresh card set does not count as
    // filled. A set with as many lines as asked for, or more, is returned as it stands.
    if (conn.scalar(QStringLiteral("select count(*) as n from c_xs where 开单日期 is not null")).toInt() >= salesLines)
        return conn;
    std::fprintf(stderr, "generating %d sales lines for the reports…\n", salesLines);
    QStringList indexes;
    // Comes before the transaction, as in fill_account_set(). Here only the indexes of c_xs are
    // dropped, the one table that gets many rows.
    const BulkLoad bulk(conn);
    if (conn.backend() == db::Backend::SQLite) {
        QSqlQuery q(conn.database());
        q.exec(QStringLiteral("select name, sql from sqlite_master where type = 'index' and sql is not null "
                              "and tbl_name = 'c_xs'"));
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            indexes << q.value(1).toString();
        }
        q.finish();
        for (const QString &name : std::as_const(names))
            conn.execute(QStringLiteral("drop index \"%1\"").arg(name));
    }
    db::Transaction tx(conn);
    Inserter partner(conn, QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values (?, ?, ?, ?)"));
    // Carries on where the card set stopped: it has 客户0 to 客户99, and the sales lines below name
    // customers up to 客户2999.
    for (int k = 100; k < 3000; ++k)
        partner.row({QString(QStringLiteral("0001") + digits(100001 + k, 6)), QStringLiteral("客户%1").arg(k),
                     QStringLiteral("KH%1").arg(k), QStringLiteral("外")});
    Inserter product(conn, QStringLiteral("insert into pc_cp (编码, 名称, 规格, 材质, 属性, 销售数) values (?, ?, ?, ?, ?, 0)"));
    // The top entry has 属性 0, the 200 products below it 属性 1. Their codes, names and
    // specifications follow the formulas used for the stock cards, so cards and sales lines find
    // their product.
    product.row({QStringLiteral("1.00.000.0000"), QStringLiteral("钢材"), QString(), QString(), 0});
    for (int k = 0; k < 200; ++k)
        product.row({QStringLiteral("1.01.%1.%2").arg(digits(k % 50, 3), digits(k, 4)), QStringLiteral("产品%1").arg(k),
                     QStringLiteral("Φ%1").arg(10 + k % 30), QStringLiteral("Q235"), 1});
    // Clears the few lines that came with the card set, whose note numbers lie in the same X0001
    // range as the new ones.
    conn.execute(QStringLiteral("delete from c_xs"));
    Inserter line(conn, QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 执行部门, 购货单位, 开单日期, "
                                       "进货单号, 产品名称, 产品编码, 规格, 材质, 调拨数量, 销售价格, 总金额, 付款方式, 产地, "
                                       "报表日期, 实发数量, 销售结算, 运费, 吊费) values (")
                              + marks(22) + QLatin1Char(')'));
    const QString branches[] = {QStringLiteral("总公司"), QStringLiteral("一分公司"), QStringLiteral("二分公司")};
    const QDate start(2020, 1, 1);
    // Spreads the lines over about 1,000 days: 200,000 lines make 200 a day. Below 1,000 lines the
    // quotient is 0, which would then be a divisor, hence the minimum of one.
    const int perDay = std::max(1, salesLines / 1000);
    QString billed, confirmed;
    for (int i = 0; i < salesLines; ++i) {
        if (i % perDay == 0) {
            billed = start.addDays(i / perDay).toString(Qt::ISODate);
            confirmed = start.addDays(i / perDay + 4).toString(Qt::ISODate);
        }
        const QString note = QStringLiteral("X0001") + digits(i / 5, 9);
        const int k = i % 200;
        const double quantity = 1 + i % 9;
        const double price = 4000 + i % 300;
        const bool delivered = i % 10 != 0;
        // The 200,000 in the card number is the size of the card set opened above, so each line
        // points to a card that exists. One line in ten is undelivered, with null date and
        // quantity, and one in five carries a settlement number.
        line.row({note, i % 5 + 1, QString(note + QLatin1Char('-') + QString::number(i % 5 + 1)), branches[i % 3],
                  branches[i % 3], QStringLiteral("客户%1").arg(i % 3000), billed,
                  QString(QStringLiteral("K0001") + digits(i % 200000, 9) + QStringLiteral("-0")),
                  QStringLiteral("产品%1").arg(k), QStringLiteral("1.01.%1.%2").arg(digits(k % 50, 3), digits(k, 4)),
                  QStringLiteral("Φ%1").arg(10 + k % 30), QStringLiteral("Q235"), quantity, price, quantity * price,
                  QStringLiteral("现金"), kOrigins[i % 5], delivered ? QVariant(confirmed) : QVariant(),
                  delivered ? QVariant(quantity) : QVariant(), i % 5 == 0 ? QVariant(QStringLiteral("XH%1").arg(i / 90)) : QVariant(),
                  10.0, 2.5});
    }
    for (Inserter *rows : {&partner, &product, &line})
        rows->finish();
    for (const QString &sql : std::as_const(indexes))
        conn.execute(sql);
    tx.commit();
    settle(conn);
    return conn;
}

} // namespace bench

namespace bench {

void fill_statement_months(db::Connection &conn, const QDate &next, int months, int rowsPerMonth)
{
    db::Transaction tx(conn);
    // Counts back from `next`, oldest month first and `next` itself left out: three months before
    // 2026-03-01 are December, January and February.
    for (int m = months; m >= 1; --m) {
        const QDate first = next.addMonths(-m);
        // Casting 1000 + n to text and dropping the first digit pads with zeros in SQL that both
        // backends understand. Row 207 becomes product 1.01.007.0007 in 一分公司. Its stock is opening
        // plus purchases less sales, 7 + 4 - 2 = 9. The date is the month's last day, provided
        // `next` is the first of a month.
        conn.execute(QStringLiteral(
                         "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                         "insert into qm_jxc (行类, 物资代码, 物资名称, 规格, 材质, 等级, 颜色, 分公司, 供货单位名称, 年初数, "
                         "期初数, 本期进货数, 累计进货数, 本期销售数, 累计销售数, 调整数, 累计调整数, 加工数, 累计加工数, "
                         "库存数, 报表日期) "
                         "select 0, '1.01.' || substr(cast(1000 + i % 200 % 50 as text), 2) || '.' || "
                         "substr(cast(10000 + i % 200 as text), 2), '产品' || (i % 200), "
                         "'Φ' || (10 + i % 200 % 30), 'Q235', '一级', '-', "
                         "case i / 200 % 3 when 0 then '总公司' when 1 then '一分公司' else '二分公司' end, "
                         "'供应' || (i / 600), i % 40, i % 50, i % 7, i % 70, i % 5, i % 60, 0, 0, 0, 0, "
                         "i % 50 + i % 7 - i % 5, ? from n"),
                     {rowsPerMonth, first.addMonths(1).addDays(-1).toString(Qt::ISODate)});
    }
    tx.commit();
    settle(conn);
}

} // namespace bench

namespace bench {

void fill_month_sales_list(db::Connection &conn, const QDate &month, int rows)
{
    // Only year and month of the argument count; any day of the month gives the same rows.
    const QDate first(month.year(), month.month(), 1);
    db::Transaction tx(conn);
    // The bound text is the "yyyy-MM-" part and the day is added in SQL. Days run from 01 to 28,
    // which exist in every month: row 30 falls on the 03rd.
    conn.execute(QStringLiteral(
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "insert into qm_month_xs (yh, rq, cpmc, sl, sfsl, je, bm) "
                     "select '客户' || (i % 3000), ? || substr(cast(101 + i % 28 as text), 2), "
                     "'产品' || (i % 200) || ' Φ' || (10 + i % 30) || '  单价:' || (3000 + i % 500) || '元/吨', "
                     "i % 50 + 1, i % 40, (i % 50 + 1) * 3125.25, "
                     "case i % 3 when 0 then '总公司' when 1 then '一分公司' else '二分公司' end from n"),
                 {rows, first.toString(QStringLiteral("yyyy-MM-"))});
    tx.commit();
    settle(conn);
}

} // namespace bench

namespace bench {

namespace {

// The columns a sales note fills, which the older sets' lines hold.
const QString kOlderLines = QStringLiteral(
    "insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 执行部门, 购货单位, 购货单位编码, 开单日期, 进货单号, "
    "产品名称, 产品编码, 规格, 材质, 调拨数量, 销售价格, 总金额, 付款方式, 产地, 仓库, 报表日期, 实发数量, 销售结算, 备注, "
    "运费, 吊费) ");

} // namespace

void make_older_sales_set(const QString &path, int lines, int version)
{
    // A connection of its own, so the set open in the application is left alone.
    db::Connection conn;
    conn.createFile(path);
    // Brings the new file up to `version` and no further, before any rows are there; the column
    // list in kOlderLines has to exist at that version.
    db::upgrade_schema(conn, version);
    db::Transaction tx(conn);
    // The values follow the column order of kOlderLines, and the server variant below has to yield
    // the same rows. A thousand lines share a billing date, and one line in ten has no
    // confirmation date or delivered quantity.
    conn.execute(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) ")
                     + kOlderLines
                     + QStringLiteral("select printf('X0001%09d', i / 5), i % 5 + 1, printf('X0001%09d-%d', i / 5, i % 5 + 1), "
                                "'总公司', '总公司', '客户' || (i % 3000), printf('0001%06d', 100001 + i % 3000), "
                                "date('2020-01-01', '+' || (i / 1000) || ' days'), printf('K0001%09d-0', i % 200000), "
                                "'产品' || (i % 200), printf('1.01.%03d.%04d', i % 50, i % 200), 'Φ' || (10 + i % 30), "
                                "'Q235', 1 + i % 9, 4000 + i % 300, (1 + i % 9) * (4000 + i % 300), '现金', '产地' || (i % 5), "
                                "'仓库' || (i % 4), case when i % 10 <> 0 then date('2020-01-05', '+' || (i / 1000) || ' days') end, "
                                "case when i % 10 <> 0 then 1 + i % 9 end, case when i % 5 = 0 then 'XH' || (i / 90) end, "
                                "'备注' || (i % 17), 10, 2.5 from n"),
                 {lines});
    tx.commit();
    conn.close();
}

QString make_older_sales_server_set(int lines, int version)
{
    // The name holds the number of lines but not the version: a second call with the same number
    // replaces the first database, even for another version.
    const QString database = QStringLiteral("trevanta_bench_%1_older%2").arg(QCoreApplication::applicationPid()).arg(lines);
    server_admin(QStringLiteral("drop database if exists ") + database + QStringLiteral(" with (force)"));
    server_admin(QStringLiteral("create database ") + database);
    run_databases() << database;
    db::Connection conn;
    conn.open(server_url_of(database));
    db::upgrade_schema(conn, version);
    db::Transaction tx(conn);
    // generate_series stands in for the recursive counter and lpad for printf. The customer code
    // needs no padding, as 100001 to 103000 already have six digits.
    conn.execute(kOlderLines
                     + QStringLiteral("select 'X0001' || lpad((i / 5)::text, 9, '0'), i % 5 + 1, "
                                "'X0001' || lpad((i / 5)::text, 9, '0') || '-' || (i % 5 + 1), '总公司', '总公司', "
                                "'客户' || (i % 3000), '0001' || (100001 + i % 3000), "
                                "to_char(date '2020-01-01' + i / 1000, 'YYYY-MM-DD'), "
                                "'K0001' || lpad((i % 200000)::text, 9, '0') || '-0', '产品' || (i % 200), "
                                "'1.01.' || lpad((i % 50)::text, 3, '0') || '.' || lpad((i % 200)::text, 4, '0'), "
                                "'Φ' || (10 + i % 30), 'Q235', 1 + i % 9, 4000 + i % 300, (1 + i % 9) * (4000 + i % 300), "
                                "'现金', '产地' || (i % 5), '仓库' || (i % 4), "
                                "case when i % 10 <> 0 then to_char(date '2020-01-05' + i / 1000, 'YYYY-MM-DD') end, "
                                "case when i % 10 <> 0 then 1 + i % 9 end, case when i % 5 = 0 then 'XH' || (i / 90) end, "
                                "'备注' || (i % 17), 10, 2.5 from generate_series(0, ? - 1) as g(i)"),
                 {lines});
    tx.commit();
    conn.execute(QStringLiteral("vacuum analyze"));
    // Closed before returning, as PostgreSQL will not use a database as a template while sessions
    // are connected to it. The returned name, not a URL, is what server_copy_of() takes as its
    // source.
    conn.close();
    return database;
}

// Copies a whole database inside the server, which spares filling it again; nobody may be
// connected to `from` at that moment. The result is a URL ready to open. The copy is not listed in
// run_databases(), so the caller removes it with drop_server_database() and the same name.
QString server_copy_of(const QString &from, const QString &name)
{
    const QString database = QStringLiteral("trevanta_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(name);
    server_admin(QStringLiteral("drop database if exists ") + database + QStringLiteral(" with (force)"));
    server_admin(QStringLiteral("create database ") + database + QStringLiteral(" template ") + from);
    return server_url_of(database);
}

void drop_server_database(const QString &name)
{
    // Builds the name as server_copy_of() does. A database already gone is no error, and force
    // ends connections still open on it.
    server_admin(QStringLiteral("drop database if exists trevanta_bench_%1_%2 with (force)")
                     .arg(QCoreApplication::applicationPid())
                     .arg(name));
}

} // namespace bench
