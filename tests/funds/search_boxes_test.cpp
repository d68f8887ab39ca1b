// Every search box of the funds windows against hostile input: a quote, %
// and _ find only what holds them; a NUL and over-long text get a clear
// message or nothing; never a database error.
#include "funds_fixture.h"
#include "hostile_inputs.h"

#include "funds/forms/fundsummaries.h"
#include "funds/forms/reviewlists.h"
#include "funds/forms/zj_cx.h"
#include "funds/forms/zj_fkd.h"
#include "funds/forms/zj_ini.h"
#include "funds/forms/zj_yzf.h"

#include "db/like.h"
#include "platform/gui/flexgrid.h"
#include "test_clock.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <functional>
#include <memory>

using fundstest::u8;
using testsupport::HostileExpected;

namespace {

// Each key is the search code of one counterparty of every kind, named by what it holds.
struct Keyed {
    const char *key, *name;
};
const Keyed kKeys[] = {{"'a", "引号"}, {"%a", "百分号"}, {"_a", "下划"}, {"ba", "普通"}};

const HostileExpected kLiteral{{u8("引号")}, {u8("百分号")}, {u8("下划")}, db::kSearchHasNul, db::kSearchTooLong};
// A box limited in length: the excess is never typed.
const HostileExpected kLimited{{u8("引号")}, {u8("百分号")}, {u8("下划")}, db::kSearchHasNul, nullptr};
// A filter that no hostile text matches, though it refuses a NUL.
const HostileExpected kNothing{{}, {}, {}, db::kSearchHasNul, nullptr};
// A search anywhere in the code: the fixture's 百分 (code "h%") holds a % too.
const HostileExpected kContaining{{u8("引号")}, {u8("百分"), u8("百分号")}, {u8("下划")}, db::kSearchHasNul,
                                  db::kSearchTooLong};
// A look-up with nothing to find that still refuses what no search takes.
const HostileExpected kRefusedOnly{{}, {}, {}, db::kSearchHasNul, db::kSearchTooLong};

class FundsSearchBoxTest : public fundstest::FundsTest {
protected:
    void SetUp() override
    {
        FundsTest::SetUp();
        if (IsSkipped())
            return;
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), QStringLiteral("1016B/1016G/1025M/"));
        for (const Keyed &k : kKeys)
            for (const char *kind : {"上", "外", "内"})
                conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户检索码, 性质) values (?, ?, ?)"),
                               {u8(k.name), u8(k.key), u8(kind)});
        conn().execute(QStringLiteral("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额) "
                                      "values ('S0001000000000', ?, ?, ?, 1)"),
                       {today(), u8("收款"), u8("引号")});
    }
    static QString today() { return testsupport::test_today_iso(); }

    static QStringList gridNames(const platform::FlexGrid *grid, int column)
    {
        QStringList out;
        if (grid->rows() == 2 && grid->cols() == 2)
            return out;
        for (int r = 1; r < grid->rows() - 1; ++r) // the totals row is not a name
            out << grid->textMatrix(r, column);
        return out;
    }
    template <typename T = QLineEdit>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(u8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(FundsSearchBoxTest, HostileInputFindsOnlyItselfOrIsRefused)
{
    const auto pick = [this](const char *box, const char *list) {
        return [this, box, list](QWidget &w, const QString &t) {
            child<QListWidget>(w, list)->hide();
            testsupport::type_into(child(w, box), t);
            QTest::keyClick(child(w, box), Qt::Key_Return);
            return testsupport::shown_entries(child<QListWidget>(w, list));
        };
    };
    // A list that stays in its window: every entry it holds after Enter.
    const auto held = [this](const char *box, const char *list) {
        return [this, box, list](QWidget &w, const QString &t) {
            testsupport::type_into(child(w, box), t);
            QTest::keyClick(child(w, box), Qt::Key_Return);
            QStringList out;
            const auto *l = child<QListWidget>(w, list);
            for (int i = 0; i < l->count(); ++i)
                out << l->item(i)->text();
            return out;
        };
    };
    const auto receipts = [] { return std::make_unique<funds::zj_fkd>(); };
    const auto expenses = [] { return std::make_unique<funds::zj_yzf>(); };
    // The list of today's documents, filtered by the box.
    const auto listed = [this](const char *box) {
        return [this, box](QWidget &w, const QString &t) {
            auto *grid = child<platform::FlexGrid>(w, "M");
            if (box == QLatin1String("Combo1"))
                testsupport::type_into(child<QComboBox>(w, box)->lineEdit(), t);
            else
                testsupport::type_into(child(w, box), t);
            if (!grid->isVisible())
                child<QAction>(w, "查询")->trigger();
            else {
                child<QAction>(w, "查询")->trigger();
                child<QAction>(w, "查询")->trigger();
            }
            return gridNames(grid, 8);
        };
    };
    const testsupport::HostileBox boxes[] = {
        {"receipts: counterparty pick list", receipts, pick("Text(0)", "List"), kLimited},
        {"receipts: own unit pick list", receipts, pick("Text(6)", "List(6)"), kLiteral},
        {"receipts: list filter pick list", receipts, pick("Text(8)", "List1"), kLimited},
        {"receipts: list by counterparty", receipts, listed("Text(8)"), kNothing},
        {"receipts: list by type", receipts, listed("Combo1"), kNothing},
        {"expenses: bearing unit pick list", expenses, pick("x_t(11)", "List"), kLiteral},
        {"expenses: final bearer pick list", expenses, pick("x_t(12)", "List(12)"), kLiteral},
        {"opening balances: counterparty pick list", [] { return std::make_unique<funds::zj_ini>(); },
         pick("Text(0)", "List"), kLiteral},
        {"fund ledger: counterparty search", [] { return std::make_unique<funds::zj_cx>(); }, held("yh", "List"),
         kLiteral},
        {"receipts summary: counterparty search", [] { return std::make_unique<funds::zj_jzcx>(); },
         pick("Text", "List"), kContaining},
        {"reconciliation: class look-up", [] { return std::make_unique<funds::cw_ysyf>(); }, held("Text", "List"),
         kRefusedOnly},
    };
    testsupport::expect_hostile_boxes(boxes, prompt->get(), {u8("无此用户!请从新选择!")});
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 5 + 12);
}

} // namespace
