#pragma once
// An account set with the counterparties, banks and staff the funds windows
// pick from, and readers of what a funds write left behind.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QLineEdit>

#include <QString>
#include <QVariant>

namespace fundstest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

enum class Broken { Fails, ChangesNothing };

class FundsTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        const char *counterparties[][4] = {
            {"华东钢厂", "0001000001", "hdgc", "上"}, {"华北钢厂", "0001000002", "hbgc", "上"},
            {"东方客户", "0001000003", "dfkh", "外"}, {"总公司", "0001000004", "zgs", "内"},
            {"百分", "0001000005", "h%", "外"},
        };
        for (const auto &c : counterparties)
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                           {u8(c[0]), u8(c[1]), u8(c[2]), u8(c[3])});
        conn().execute(QStringLiteral("insert into qm_bank (bh, bank) values ('1', ?), ('2', ?)"),
                       {u8("工行城西"), u8("农行")});
    }

    // The counter column of the signed-in organisation (null when untouched).
    QVariant counter(const char *column)
    {
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from xh where 部门=?"),
                             {QStringLiteral("0001")});
    }
    int auditRows(const char *event)
    {
        return count(QStringLiteral("select * from rz where 功能=?"), {u8(event)});
    }
    QString auditDetail(const char *event)
    {
        return conn().scalar(QStringLiteral("select 号码 from rz where 功能=? order by 流水号 desc"), {u8(event)}).toString();
    }
    // Every insert or update of the table fails, or changes no row while
    // telling no error.
    void breakWrites(const char *table, const char *event, Broken how)
    {
        if (how == Broken::Fails)
            refuse(u8(event), u8(table), QStringLiteral("disk full"));
        else
            skip(u8(event), u8(table));
    }
};

// The funds windows' tests: rights granted by list, children found by name,
// toolbar buttons triggered by caption, every window closed afterwards.
class FundsWindowTest : public FundsTest {
protected:
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        FundsTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }

    template <typename T = QLineEdit>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(u8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void tool(QWidget &w, const char *text) { child<QAction>(w, text)->trigger(); }
};

} // namespace fundstest
