#include "datagen.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace bench {

QString server_url()
{
    const QString own = qEnvironmentVariable("TREVANTA_BENCH_PG");
    return own.isEmpty() ? qEnvironmentVariable("TREVANTA_TEST_PG") : own;
}

namespace {

QString urlOf(const QString &database)
{
    QUrl url(server_url());
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

void serverAdmin(const QString &statement)
{
    db::Connection admin;
    admin.open(server_url());
    admin.execute(statement);
    admin.close();
}

} // namespace

void open_account_set_at(const QString &home)
{
    qputenv("TREVANTA_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    shell::app().reset();
    shell::app().osFamily = QStringLiteral("B");
    shell::app().mainConnection().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    auto &login = shell::app().login;
    login.userName = QStringLiteral("张三");
    login.userNumber = QStringLiteral("002");
    login.orgCode = QStringLiteral("0001");
    login.orgName = QStringLiteral("总公司");
}

BenchAccountSet::BenchAccountSet(Where where) : m_where(where)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    qputenv("TREVANTA_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    if (where == Where::File) {
        m_path = shell::default_account_set_path();
        shell::create_account_set(m_path);
        platform::write_access_data_source(QStringLiteral("vq"), m_path, shell::workgroup_file_path(), QStringLiteral("B"));
    } else {
        static int serial = 0;
        m_database = QStringLiteral("trevanta_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        serverAdmin(QStringLiteral("create database ") + m_database);
        {
            db::Connection conn;
            conn.open(urlOf(m_database));
            shell::create_server_account_set(conn);
            conn.close();
        }
        const QUrl url(server_url());
        platform::write_server_data_source(QStringLiteral("vq"), url.host(), url.port(5432), m_database, url.userName(),
                                           QStringLiteral("B"));
    }
    open_account_set_at(m_dir.path());
}

BenchAccountSet::~BenchAccountSet()
{
    shell::app().reset();
    platform::reset_registry_cache();
    if (!m_database.isEmpty())
        serverAdmin(QStringLiteral("drop database if exists ") + m_database + QStringLiteral(" with (force)"));
}

void fill_stock_cards(int count, int unprintedEvery, int unreceivedEvery)
{
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    // One statement generates the rows; the values vary the way real lots do.
    // Generating them is each database's own business, so the two texts differ.
    const bool server = conn.backend() == db::Backend::PostgreSQL;
    const QString columns = QStringLiteral(
        "insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 质保书号, "
        "产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 入库金额, 单位, 进货员, 产地, "
        "生产日期, 备注, 入库日期, 入库数量, 入库件数, 仓库, 当前库存, 当前件数, 打印, 传送标记) ");
    if (server) {
        conn.execute(columns + QStringLiteral(
                         "select 'K0001' || lpad(i::text, 9, '0') || '-0', 'HT' || i, '买断', "
                         "to_char(date '2020-01-01' + i / 100, 'YYYY-MM-DD'), to_char(date '2020-01-01' + i / 100, 'YYYY-MM-DD'), "
                         "'供应商' || (i % 300), '总公司', '-', '产品' || (i % 200), "
                         "'1.01.' || lpad((i % 50)::text, 3, '0') || '.' || lpad((i % 200)::text, 4, '0'), "
                         "'Φ' || (10 + i % 30), 'Q235', '-', '一级', 20 + (i % 7), 3, 3800 + (i % 400), "
                         "(20 + (i % 7)) * (3800 + (i % 400)), '吨', '李四', '鞍山', '2020-01-01', '', "
                         "case when i % ? = 0 then null else to_char(date '2020-01-05' + i / 100, 'YYYY-MM-DD') end, "
                         "case when i % ? = 0 then null else 20 + (i % 7) end, 3, '一号库', 20 + (i % 7), 3, "
                         "case when i % ? = 0 then 0 else 1 end, 1 from generate_series(0, ? - 1) as n(i)"),
                     {unreceivedEvery, unreceivedEvery, unprintedEvery, count});
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量) "
                                    "select 'X0001' || substr(进货号, 6, 9), 1, 'X0001' || substr(进货号, 6, 9) || '-1', "
                                    "进货号, 1 from c_jh where substr(进货号, 6, 9)::bigint % 10 = 0"));
    } else {
        conn.execute(columns + QStringLiteral(
                         "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                         "select printf('K0001%09d-0', i), 'HT' || i, '买断', "
                         "date('2020-01-01', '+' || (i / 100) || ' days'), date('2020-01-01', '+' || (i / 100) || ' days'), "
                         "'供应商' || (i % 300), '总公司', '-', '产品' || (i % 200), printf('1.01.%03d.%04d', i % 50, i % 200), "
                         "'Φ' || (10 + i % 30), 'Q235', '-', '一级', 20 + (i % 7), 3, 3800 + (i % 400), "
                         "(20 + (i % 7)) * (3800 + (i % 400)), '吨', '李四', '鞍山', '2020-01-01', '', "
                         "case when i % ? = 0 then null else date('2020-01-05', '+' || (i / 100) || ' days') end, "
                         "case when i % ? = 0 then null else 20 + (i % 7) end, 3, '一号库', 20 + (i % 7), 3, "
                         "case when i % ? = 0 then 0 else 1 end, 1 from n"),
                     {count, unreceivedEvery, unreceivedEvery, unprintedEvery});
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量) "
                                    "select 'X0001' || substr(进货号, 6, 9), 1, 'X0001' || substr(进货号, 6, 9) || '-1', "
                                    "进货号, 1 from c_jh where cast(substr(进货号, 6, 9) as integer) % 10 = 0"));
    }
    conn.execute(QStringLiteral("insert into xh (部门, qc_cgdh) values ('0001', ?)"),
                 {QStringLiteral("%1").arg(count, 9, 10, QLatin1Char('0'))});
    tx.commit();
    if (server)
        conn.execute(QStringLiteral("analyze"));
}

purchasing::OrderEntry order_line(int i)
{
    using namespace purchasing;
    OrderEntry e = new_entry(QDate(2026, 3, 5));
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

} // namespace bench
