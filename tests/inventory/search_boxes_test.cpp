// The inventory search boxes against hostile input: a quote, % and _ find
// only the cards that hold them (but in the available stock list, where %
// and _ are wildcards); a NUL gets a clear message; over-long text is never
// typed; never a database error.
#include "hostile_inputs.h"
#include "inventory_fixture.h"

#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/qm_jg.h"
#include "inventory/forms/qm_ykd.h"
#include "inventory/forms/stocklists.h"
#include "inventory/forms/x_kkxh.h"

#include "output/forms/reportgrid.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <memory>

using namespace invtest;
using testsupport::HostileExpected;

namespace {

// Each key is a card's number, product code and 规格 at once.
const char *const kKeys[] = {"'a", "%a", "_a", "ba"};

// The fields are what a quote, % and _ must find, then the messages for a NUL and for over-long
// text. The key ba holds none of the three signs, so it turns up only where % or _ works as a
// wildcard.
const HostileExpected kLimited{{u8("'a")}, {u8("%a")}, {u8("_a")}, db::kSearchHasNul, nullptr};
const HostileExpected kLiteral{{u8("'a")}, {u8("%a")}, {u8("_a")}, db::kSearchHasNul, db::kSearchTooLong};
// The available stock list takes a typed % or _ as a wildcard; a quote is text.
const HostileExpected kWildcards{{u8("'a")}, {u8("%a"), u8("'a"), u8("_a"), u8("ba")}, {u8("%a"), u8("'a"), u8("_a"), u8("ba")},
                                 db::kSearchHasNul, nullptr};

// Gives each key an open card, a closed card and a t_yhda row, so the same search words fit boxes
// that look for open cards, closed cards or processors, and the boxes can be held to the same
// expected keys.
class InventorySearchBoxTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        grant("1014E/1014G/");
        for (const char *key : kKeys) {
            addCard({u8(key), 1.0, 1.0, u8("螺纹钢"), u8(key), u8(key)});
            // The suffix keeps the card numbers distinct while product code and 规格 are shared with
            // the open card; listed() cuts it off again.
            addCard({u8(key) + QStringLiteral("-closed"), 1.0, 1.0, u8("螺纹钢"), u8(key), u8(key), u8("总公司"),
                     QStringLiteral("2024-03-01"), 1, QStringLiteral("2024-05-01"), -1.0});
        }
        conn().execute(QStringLiteral("update c_jh set 销售限价 = 1"));
        int n = 0;
        for (const char *key : kKeys)
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, '外')"),
                           {u8(key), QStringLiteral("000100000%1").arg(++n), u8(key)});
    }
    // The card numbers listed, without the suffix of the closed ones.
    static QStringList listed(QWidget &w)
    {
        auto *grid = w.findChild<output::ReportGrid *>(QStringLiteral("M"));
        QStringList out;
        if (grid->isEmptyGrid())
            return out;
        // Data rows count from 1, and the card number is read from column 1. Cutting at the first
        // hyphen turns 'a-closed into 'a; the keys themselves hold no hyphen.
        for (int r = 1; r <= grid->dataRowCount(); ++r)
            out << grid->textMatrix(r, 1).section(QLatin1Char('-'), 0, 0);
        return out;
    }
    static std::function<QStringList(QWidget &, const QString &)> enterIn(const char *box)
    {
        // For boxes that search on Return. The lambda keeps box as a bare pointer, which works
        // because the callers pass string literals, and those live as long as the program.
        return [box](QWidget &w, const QString &t) {
            auto *b = w.findChild<QLineEdit *>(u8(box));
            testsupport::type_into(b, t);
            QTest::keyClick(b, Qt::Key_Return);
            return listed(w);
        };
    }
};

TEST_F(InventorySearchBoxTest, HostileInputFindsOnlyItselfOrIsRefused)
{
    const auto stock = [] { return std::make_unique<inventory::kc_zgs>(); };
    const testsupport::HostileBox boxes[] = {
        {"stock query: product code", stock, enterIn("Text"), kLimited},
        {"stock query: 规格", stock, enterIn("Text1"), kLimited},
        {"transfer order: 规格", [] { return std::make_unique<inventory::qm_ykd>(); },
         [](QWidget &w, const QString &t) {
             // This search is started with the toolbar button 查询, not with Return. The cast holds
             // because the factory in the same entry makes a qm_ykd.
             testsupport::type_into(w.findChild<QLineEdit *>(QStringLiteral("Text1")), t);
             static_cast<inventory::qm_ykd &>(w).toolbarClick(u8("查询"));
             return listed(w);
         },
         kLimited},
        {"processing order: 规格", [] { return std::make_unique<inventory::qm_jg>(); },
         [](QWidget &w, const QString &t) {
             testsupport::type_into(w.findChild<QLineEdit *>(QStringLiteral("Text1")), t);
             static_cast<inventory::qm_jg &>(w).toolbarClick(u8("查询"));
             return listed(w);
         },
         kLimited},
        {"processing order: processor", [] { return std::make_unique<inventory::qm_jg>(); },
         [](QWidget &w, const QString &t) {
             auto *list = w.findChild<QListWidget *>(QStringLiteral("List"));
             // Hidden first, so that a list seen afterwards was opened by this search. The result
             // of enterIn is dropped, as the hits are in this list and not in the grid, but the
             // form must still have the grid M that listed() reads.
             list->hide();
             enterIn("Text(6)")(w, t);
             return testsupport::shown_entries(list);
         },
         kLiteral},
        {"available stock: 规格", [] { return std::make_unique<inventory::c_rkd_cx>(); },
         [](QWidget &w, const QString &t) {
             testsupport::type_into(w.findChild<QLineEdit *>(QStringLiteral("Text2")), t);
             static_cast<inventory::c_rkd_cx &>(w).toolbarClick(u8("查询"));
             return listed(w);
         },
         kWildcards},
        {"closing: closed card number", [] { return std::make_unique<inventory::x_kkxh>(); }, enterIn("Text2"),
         kLimited},
    };
    testsupport::expect_hostile_boxes(boxes, prompt->get(), {u8("没有库卡可以销号")});
}

} // namespace
