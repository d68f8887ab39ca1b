#include "datagen.h"

#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/accountset.h"
#include "shell/appstate.h"
#include "db/transaction.h"

#include <QDir>

namespace bench {

BenchAccountSet::BenchAccountSet()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    qputenv("TREVANTA_HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    platform::reset_registry_cache();
    m_path = shell::default_account_set_path();
    shell::create_account_set(m_path);
    platform::write_access_data_source(QStringLiteral("vq"), m_path, shell::workgroup_file_path(), QStringLiteral("B"));
    shell::app().reset();
    shell::app().mainConnection().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    auto &login = shell::app().login;
    login.userName = QStringLiteral("张三");
    login.userNumber = QStringLiteral("002");
    login.orgCode = QStringLiteral("0001");
    login.orgName = QStringLiteral("总公司");
}

BenchAccountSet::~BenchAccountSet()
{
    shell::app().reset();
    platform::reset_registry_cache();
}

void fill_stock_cards(int count, int unprintedEvery, int unreceivedEvery)
{
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    // One statement generates the rows; the values vary the way real lots do.
    conn.execute(QStringLiteral(
                     "insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 质保书号, "
                     "产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 入库金额, 单位, 进货员, 产地, "
                     "生产日期, 备注, 入库日期, 入库数量, 入库件数, 仓库, 当前库存, 当前件数, 打印, 传送标记) "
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
    conn.execute(QStringLiteral("insert into xh (部门, qc_cgdh) values ('0001', ?)"),
                 {QStringLiteral("%1").arg(count, 9, 10, QLatin1Char('0'))});
    tx.commit();
}

} // namespace bench
