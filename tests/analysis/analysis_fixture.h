#pragma once
// One small account set for every analysis test: customers, suppliers,
// departments and staff (some names registered twice, one customer not at
// all), stock cards with their prices, and sales lines of 2002 and 2003,
// some not yet confirmed, one on a missing card.
#include "account_set_fixture.h"

#include "db/connection.h"

#include <QString>
#include <QVariant>

namespace analysistest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

struct Line {
    const char *number;   // 销售调单
    const char *note;     // 销售调拨单号
    const char *customer; // 购货单位
    const char *lot;      // 进货单号
    const char *dept, *person;
    const char *billed, *confirmed; // 开单日期, 报表日期 (nullptr: unconfirmed)
    double noteQty;
    QVariant delivered; // 实发数量
    double amount;      // 总金额
    QVariant freight, crane;
    QVariant cost; // 成本金额 before any re-cost
};

class AnalysisTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        const char *partners[][2] = {{"东方客户", "外"}, {"南方客户", "外"}, {"东方客户", "外"}, {"空单客户", "外"},
                                     {"华东钢厂", "上"}, {"华北钢厂", "上"}};
        int code = 1;
        for (const auto &p : partners)
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 性质) values (?, ?, ?)"),
                           {u8(p[0]), QStringLiteral("00010000%1").arg(code++, 2, 10, QLatin1Char('0')), u8(p[1])});
        for (const char *unit : {"总公司", "销售一部", "销售二部", "销售一部"})
            conn().execute(QStringLiteral("insert into t_jgsz (机构编码, 机构名称) values ('0001', ?)"), {u8(unit)});
        for (const char *person : {"王五", "赵六"})
            conn().execute(QStringLiteral("insert into t_rybm (人员名称, login) values (?, ?)"), {u8(person), u8(person)});
        const struct {
            const char *lot, *supplier;
            double price;
        } cards[] = {{"K1", "华东钢厂", 3000}, {"K2", "华北钢厂", 2500}, {"K3", "华东钢厂", 4000}};
        for (const auto &c : cards)
            conn().execute(QStringLiteral("insert into c_jh (进货号, 供应商, 估计进价) values (?, ?, ?)"),
                           {u8(c.lot), u8(c.supplier), c.price});
        const QVariant none;
        const Line lines[] = {
            // 2003: 东方客户 two lines of May (one unconfirmed), 南方客户 one; a line on a missing card;
            // an unregistered customer; a line of zero sales.
            {"X1-1", "X0001000000001", "东方客户", "K1", "销售一部", "王五", "2003-05-06", "2003-05-08", 12, 10.0, 36000, 100.0, 20.0, 1.0},
            {"X1-2", "X0001000000001", "东方客户", "K2", "销售一部", "王五", "2003-05-06", nullptr, 4, none, 12000, 0.0, 0.0, 1.0},
            {"X2-1", "X0001000000002", "南方客户", "K3", "销售二部", "赵六", "2003-06-10", "2003-06-12", 5, 5.0, 22000, 50.0, 0.0, 1.0},
            {"X3-1", "X0001000000003", "南方客户", "K9", "销售二部", "赵六", "2003-06-11", "2003-06-13", 1, 1.0, 5000, 0.0, 0.0, 4500.0},
            {"X4-1", "X0001000000004", "路过客户", "K1", "销售一部", "王五", "2003-05-20", "2003-05-21", 2, 2.0, 7000, 0.0, 0.0, 1.0},
            {"X5-1", "X0001000000005", "空单客户", "K2", "销售二部", "赵六", "2003-07-01", "2003-07-02", 1, 1.0, 0, 0.0, 0.0, 1.0},
            // 2002: one line of May for 东方客户, with its old cost kept.
            {"X6-1", "X0001000000006", "东方客户", "K1", "销售一部", "王五", "2002-05-15", "2002-05-16", 3, 3.0, 9900, 0.0, 0.0, 1.0},
        };
        for (const Line &l : lines)
            addLine(l);
    }

    void addLine(const Line &l)
    {
        conn().execute(QStringLiteral("insert into c_xs (销售调单, 销售调拨单号, 分录id, 购货单位, 进货单号, 销售部门, 业务员, "
                                      "开单日期, 报表日期, 产品名称, 规格, 材质, 调拨数量, 实发数量, 总金额, 运费, 吊费, 成本金额) "
                                      "values (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {u8(l.number), u8(l.note), u8(l.customer), u8(l.lot), u8(l.dept), u8(l.person), u8(l.billed),
                        l.confirmed ? QVariant(u8(l.confirmed)) : QVariant(), u8("螺纹钢"), QStringLiteral("20"),
                        QStringLiteral("HRB335"), l.noteQty, l.delivered, l.amount, l.freight, l.crane, l.cost});
    }

    double cost(const char *line)
    {
        return conn().scalar(QStringLiteral("select 成本金额 from c_xs where 销售调单 = ?"), {u8(line)}).toDouble();
    }
};

} // namespace analysistest
