#pragma once
// A small account set for the query tools: four purchase lines, two sales
// lines, the invoice register with numbers that hold a quote, % and _, and
// counterparties whose search codes do too. Table numbers 1 and 2 are the
// registry's own (c_jh, v_xs).
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace querytoolstest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// One column of a result, as text.
inline QStringList column(const db::QueryRows &rows, const QString &name)
{
    QStringList out;
    const qsizetype c = rows.columns.indexOf(name);
    for (const QVariantList &row : rows.rows)
        out << (c < 0 ? QStringLiteral("?") : row.value(c).toString());
    return out;
}

class QueryToolsTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        struct Lot {
            const char *number;
            const char *supplier; // nullptr: none
            const char *received;
            double quantity;
            const char *remark;
        };
        const Lot lots[] = {{"K1", "宝钢", "2024-01-10", 10, "O'Brien"},
                            {"K2", "鞍钢", "2024-02-05", 3, nullptr},
                            {"K3", "宝钢新", "2024-03-01", 5.5, nullptr},
                            {"K4", nullptr, nullptr, 0, nullptr}};
        for (const Lot &l : lots)
            conn().execute(u8("insert into c_jh (进货号, 供应商, 入库日期, 入库数量, 备注) values (?, ?, ?, ?, ?)"),
                           {u8(l.number), l.supplier ? QVariant(u8(l.supplier)) : QVariant(),
                            l.received ? QVariant(u8(l.received)) : QVariant(), l.quantity,
                            l.remark ? QVariant(u8(l.remark)) : QVariant()});
        for (int line = 1; line <= 2; ++line)
            conn().execute(u8("insert into c_xs (销售调单, 销售调拨单号, 分录id, 购货单位, 进货单号, 调拨数量, 总金额) "
                              "values (?, 'X1', ?, ?, 'K1', ?, ?)"),
                           {QStringLiteral("X1-%1").arg(line), line, line == 1 ? u8("东方") : u8("西方"), line * 2.0,
                            line * 100.0});
        struct Invoice {
            const char *number;
            const char *organisation;
        };
        const Invoice invoices[] = {{"'Q1", "总公司"}, {"%5", "总公司"}, {"_7", "总公司"}, {"105", "总公司"},
                                    {"1x7", "一分公司"}, {"105", "一分公司"}, {nullptr, "总公司"}, {"9", nullptr}};
        for (const Invoice &i : invoices)
            conn().execute(u8("insert into cw_fp_jh (发票号, 机构名称, 发票项目) values (?, ?, 'P')"),
                           {i.number ? QVariant(u8(i.number)) : QVariant(),
                            i.organisation ? QVariant(u8(i.organisation)) : QVariant()});
        const char *partners[][2] = {{"引号户", "'q"}, {"百分户", "%p"}, {"下划户", "_u"}, {"普通户", "pq"}};
        for (const auto &p : partners)
            conn().execute(u8("insert into t_yhda (用户名称, 用户检索码, 性质) values (?, ?, '外')"), {u8(p[0]), u8(p[1])});
    }

    // The row counts of the tables a hostile condition might reach.
    QList<int> tableCounts()
    {
        QList<int> out;
        for (const char *table : {"c_jh", "c_xs", "t_rybm", "g_ttn", "g_jfn", "cw_fp_jh"})
            out << conn().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
        return out;
    }
};

} // namespace querytoolstest
