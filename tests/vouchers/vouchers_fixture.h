#pragma once
// An account set with two purchase cards (one with invoice rows 117 and 234,
// one without), two sales cards, and an accounting package with its sample
// chart on the program's second connection, as the windows find it.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "shell/appstate.h"
#include "vouchers/package.h"

namespace voucherstest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class VoucherTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        signIn();
        conn().execute(u8("insert into cw_hsk_jh (进货核算卡号, 用户名称, 机构名称) values ('JH001', ' 华东钢厂 ', '总公司')"));
        conn().execute(u8("insert into cw_hsk_jh (进货核算卡号, 用户名称, 机构名称) values ('JH002', '华北钢厂', '总公司')"));
        conn().execute(u8("insert into qm_cgfp (cgfpsqh, fph, sl, dj, jse, zje, rkh, rq, gys, hsk_jh) values "
                          "('F1', 'A1', 1, 100, 17, 117, 'R1', '2026-03-02', '华东钢厂', 'JH001'), "
                          "('F2', 'A2', 2, 100, 34, 234, 'R2', '2026-03-05', '华东钢厂', 'JH001')"));
        conn().execute(u8("insert into cw_hsk_xs (销售核算卡号, 发票号) values ('XS001', ',00012345,12345678')"));
        conn().execute(u8("insert into cw_hsk_xs (销售核算卡号) values ('XS002')"));
        conn().execute(u8("insert into c_xs (销售调单, 分录id, 销售部门, 购货单位, 产地, 实发数量, 销售价格, 销售结算) values "
                          "('D1', 1, '一分公司', '东方客户', '鞍钢', 2, 117, 'XS001'), "
                          "('D2', 1, '二分公司', '西方客户', '宝钢', 1234.5, 117, 'XS002')"));
    }
    void TearDown() override
    {
        if (shell::app().hasSecondConnection() && shell::app().secondConnection().isOpen())
            shell::app().secondConnection().close();
        shell::app().currentDocKey.clear();
        AccountSetTest::TearDown();
    }

    // The package, on the program's second connection as the windows find it.
    db::Connection &package()
    {
        db::Connection &m_package = shell::app().secondConnection();
        if (!m_package.isOpen()) {
            if (testsupport::on_server())
                m_package.open(testsupport::server_url_of(serverDatabase));
            else
                m_package.createFile(home->path() + QStringLiteral("/accounting.dat"));
            vouchers::create_package(m_package, true);
        }
        return m_package;
    }

    db::QueryRows exported()
    {
        return db::query_rows(package(), u8("select * from GL_accvouch order by ino_id, inid"));
    }
};

} // namespace voucherstest
