/*
 * Writes stock cards, pieces and products straight into c_jh, jzb and pc_cp on the connection of
 * the account set, so a test names only the columns it turns on. Card supplies the other values,
 * and cardValue reads one column back once the code under test has run. Window tests build on the
 * same rows, find their controls by object name and empty the form registry before the base
 * fixture is torn down, because that registry is one instance shared by the whole process.
 */
#pragma once
// An account set with stock cards, pieces and products for the inventory
// windows, and readers of what their writes left.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "output/forms/reportgrid.h"
#include "kit/formregistry.h"
#include "widget_lookup.h"

#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>

namespace invtest {

using testsupport::child;

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// One stock card; what is not given stays as a fresh receipt leaves it.
struct Card {
    QString number;
    QVariant balance = 0.0;
    QVariant price = 0.0;
    QString product = QStringLiteral("螺纹钢");
    QString code = QStringLiteral("1.01.001.0001");
    QString spec = QStringLiteral("20mm");
    QString branch = QStringLiteral("总公司");
    QVariant received = QStringLiteral("2024-03-01");
    // 0 is an open card, the value the stock lists select on; tests of closed cards pass 1
    // together with closedOn and gainLoss.
    int mark = 0;
    QVariant closedOn = {};
    QVariant gainLoss = {};
};

class InventoryTest : public testsupport::AccountSetTest {
protected:
    void addCard(const Card &c)
    {
        // The eleven bound values must keep the order of the columns; the seven literals after
        // them are the same on every card.
        conn().execute(QStringLiteral("insert into c_jh (进货号, 当前库存, 估计进价, 产品名称, 产品编码, 规格, 分公司, 入库日期, "
                                      "标记, 销卡日期, 溢亏数量, 仓库, 产地, 材质, 颜色, 等级, 供应商, 质保书号) "
                                      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '一号库', '鞍钢', 'HRB400', '本色', "
                                      "'一级', '华东钢厂', 'ZB1')"),
                       {c.number, c.balance, c.price, c.product, c.code, c.spec, c.branch, c.received, c.mark,
                        c.closedOn, c.gainLoss});
    }
    void addPiece(const QString &card, double weight, const QVariant &note = {})
    {
        conn().execute(QStringLiteral("insert into jzb (入库单号, 件重, 调拨单号) values (?, ?, ?)"), {card, weight, note});
    }
    void addProduct(const QString &code, const QString &name, int kind = 1, const QVariant &stock = {},
                    const QVariant &upper = {}, const QVariant &lower = {})
    {
        conn().execute(QStringLiteral("insert into pc_cp (编码, 名称, 属性, 规格, 材质, 库存数, 库存上限, 库存下限) "
                                      "values (?, ?, ?, '20mm', 'HRB400', ?, ?, ?)"),
                       {code, name, kind, stock, upper, lower});
    }
    QVariant cardValue(const QString &card, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement.
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from c_jh where 进货号 = ?"), {card});
    }
    // Each right ends in a slash, as in "2311/1005F/". A second call signs the same user in with
    // the new rights.
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }
};

// The windows as the user drives them: what was shown, controls by their
// names, and every window closed afterwards.
class InventoryWindowTest : public InventoryTest {
protected:
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        InventoryTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    static output::ReportGrid &grid(QWidget &w, const char *name = "M") { return *child<output::ReportGrid>(w, u8(name)); }
    // The boxes carry their index in the name: text(w, 3) finds "Text(3)".
    static QLineEdit *text(QWidget &w, int i) { return child(w, QStringLiteral("Text(%1)").arg(i)); }
};

} // namespace invtest
