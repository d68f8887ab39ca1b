// Every search box of the master-data and purchasing windows against hostile
// input: a quote, % and _ find only what holds them; a NUL and over-long
// text get a clear message or nothing; never a database error.
#include "account_set_fixture.h"
#include "hostile_inputs.h"
#include "lot_rows.h"

#include "db/connection.h"
#include "db/like.h"
#include "masterdata/forms/qm_yhda.h"
#include "masterdata/forms/yhda_group.h"
#include "platform/gui/flexgrid.h"
#include "purchasing/forms/b_ht_jh.h"
#include "purchasing/forms/c_cgd.h"
#include "purchasing/forms/c_rkd.h"
#include "purchasing/forms/qm_rkd_jg.h"
#include "purchasing/receipt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

using testsupport::Hostile;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Each searched table holds one row per key; a key shows by its row's name.
struct Keyed {
    const char *key, *name;
};
// The last key holds no special character and acts as the control: an unescaped % would match all
// four rows and an unescaped _ any single character, so 普通 would turn up among the results.
const Keyed kKeys[] = {{"'a", "引号"}, {"%a", "百分"}, {"_a", "下划"}, {"ba", "普通"}};

struct Outcome {
    QStringList names;    // what the box found
    QStringList messages; // what the window said
};

using Expected = testsupport::HostileExpected;

// In order: the names found for the quote, for % and for _, then the message for a NUL and the one
// for over-long text. A nullptr stands for no message.
const Expected kLiteral{{u8("引号")}, {u8("百分")}, {u8("下划")}, db::kSearchHasNul, db::kSearchTooLong};
// A box limited to the search length: the excess is never typed.
const Expected kLimited{{u8("引号")}, {u8("百分")}, {u8("下划")}, db::kSearchHasNul, nullptr};
// A box compared whole: nothing is its text.
const Expected kExact{{}, {}, {}, nullptr, nullptr};

class SearchBoxTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the sign-in and the inserts below need its account
        // set.
        AccountSetTest::SetUp();
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), QStringLiteral("1002D/"));
        // The counter keeps codes and card numbers distinct; for the first key they are
        // 0001000001, 1.01.001.0001 and K0001000000001-0. The keys themselves are bound and never
        // pass through arg(), so their % stays untouched.
        int n = 0;
        for (const Keyed &k : kKeys) {
            ++n;
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, '上')"),
                           {u8(k.name), QStringLiteral("000100000%1").arg(n), u8(k.key)});
            conn().execute(QStringLiteral("insert into pc_cp (名称, 编码, jc, 属性) values (?, ?, ?, 1)"),
                           {u8(k.name), QStringLiteral("1.01.001.000%1").arg(n), u8(k.key)});
            conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"), {u8(k.name), u8(k.key)});
            lottest::Lot lot;
            lot.number = QStringLiteral("K000100000000%1-0").arg(n);
            // Code, origin and spec all carry the key, so each of the three price search boxes can
            // be tried on the same cards.
            lot.code = u8(k.key);
            lot.origin = u8(k.key);
            lot.spec = u8(k.key);
            lottest::addLot(conn(), lot);
            // The card gets the key's name as its product name, which is what the price search
            // tests read back from the grid.
            conn().execute(QStringLiteral("update c_jh set 产品名称=? where 进货号=?"), {u8(k.name), lot.number});
        }
    }

    ScriptedPrompt &shown() { return prompt->get(); }

    // Row 0 is skipped as the heading. A grid of two rows by two columns counts as no result, so
    // its single body row is not reported as a found name.
    static QStringList gridNames(const platform::FlexGrid *grid, int column)
    {
        QStringList out;
        if (grid->rows() == 2 && grid->cols() == 2)
            return out;
        for (int r = 1; r < grid->rows(); ++r)
            out << grid->textMatrix(r, column);
        return out;
    }
    template <typename T = QLineEdit>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromUtf8(name));
        // EXPECT, not ASSERT: gtest's fatal assertions can only be used in functions returning
        // void.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(SearchBoxTest, HostileInputFindsOnlyItselfOrIsRefused)
{
    // For boxes that search on Return; the others are typed into and followed by a click on their
    // button.
    const auto enter = [](QLineEdit *box, const QString &text) {
        testsupport::type_into(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // Each entry gives a label, a factory for the window, the steps that enter one text and return
    // the names found, and the expected results. A new search box is covered by adding an entry
    // here, plus seed data if it searches another table.
    const testsupport::HostileBox boxes[] = {
        {"counterparty list: search code", [] { return std::make_unique<masterdata::qm_yhda>(); },
         [&](QWidget &w, const QString &t) {
             // Emptied so that the kind does not narrow the rows and only the search code decides.
             child<QComboBox>(w, "Combo1")->setEditText({});
             enter(child(w, "Text"), t);
             return gridNames(child<platform::FlexGrid>(w, "M"), 1);
         },
         kLimited},
        {"counterparty list: kind", [] { return std::make_unique<masterdata::qm_yhda>(); },
         [&](QWidget &w, const QString &t) {
             testsupport::type_into(child<QComboBox>(w, "Combo1")->lineEdit(), t);
             // The search code is left empty here, so the kind alone decides what is found.
             enter(child(w, "Text"), {});
             return gridNames(child<platform::FlexGrid>(w, "M"), 1);
         },
         kExact},
        {"older counterparty editor: search code", [] { return std::make_unique<masterdata::yhda_group>(); },
         [&](QWidget &w, const QString &t) {
             testsupport::type_into(child(w, "Text(2)"), t);
             child<QPushButton>(w, "Command1")->click();
             return gridNames(child<platform::FlexGrid>(w, "M"), 1);
         },
         kLiteral},
        {"price search: product code", [] { return std::make_unique<purchasing::qm_rkd_jg>(); },
         [&](QWidget &w, const QString &t) {
             testsupport::type_into(child(w, "Text(6)"), t);
             child<QPushButton>(w, "x_cx")->click();
             return gridNames(child<platform::FlexGrid>(w, "M"), 6);
         },
         kLimited},
        {"price search: origin", [] { return std::make_unique<purchasing::qm_rkd_jg>(); },
         [&](QWidget &w, const QString &t) {
             testsupport::type_into(child<QComboBox>(w, "Combo")->lineEdit(), t);
             child<QPushButton>(w, "x_cx")->click();
             return gridNames(child<platform::FlexGrid>(w, "M"), 6);
         },
         kLimited},
        {"price search: spec", [] { return std::make_unique<purchasing::qm_rkd_jg>(); },
         [&](QWidget &w, const QString &t) {
             testsupport::type_into(child(w, "Text(8)"), t);
             child<QPushButton>(w, "x_cx")->click();
             return gridNames(child<platform::FlexGrid>(w, "M"), 6);
         },
         kLimited},
        {"order: supplier pick list", [] { return std::make_unique<purchasing::c_cgd>(); },
         [&](QWidget &w, const QString &t) {
             // Hidden first, so that a list left open by an earlier text cannot pass for the
             // result of this one.
             child<QListWidget>(w, "List")->hide();
             enter(child(w, "Text(0)"), t);
             return testsupport::shown_entries(child<QListWidget>(w, "List"));
         },
         kLiteral},
        {"order: product pick list", [] { return std::make_unique<purchasing::c_cgd>(); },
         [&](QWidget &w, const QString &t) {
             child<QListWidget>(w, "List1")->hide();
             enter(child(w, "Text(1)"), t);
             return testsupport::shown_entries(child<QListWidget>(w, "List1"));
         },
         kLiteral},
        {"order: origin pick list", [] { return std::make_unique<purchasing::c_cgd>(); },
         [&](QWidget &w, const QString &t) {
             child<QListWidget>(w, "List2")->hide();
             enter(child(w, "Text(18)"), t);
             return testsupport::shown_entries(child<QListWidget>(w, "List2"));
         },
         kLiteral},
        {"contract: seller", [] { return std::make_unique<purchasing::b_ht_jh>(); },
         [&](QWidget &w, const QString &t) {
             enter(child(w, "Text(0)"), t);
             return testsupport::shown_entries(child<QListWidget>(w, "List1"));
         },
         kLiteral},
        {"receipt: number lookup", [] { return std::make_unique<purchasing::c_rkd>(); },
         [&](QWidget &w, const QString &t) {
             // Both replies must be queued before the click, because the window asks for them
             // while the click is being handled.
             shown().expectAnswer(platform::Answer::Yes);
             shown().expectInput(t);
             child<QPushButton>(w, "Command4")->click();
             return gridNames(child<platform::FlexGrid>(w, "M"), 5);
         },
         kExact},
    };
    // The lookup's own question is passed along because it comes up whatever text is entered, and
    // so is not a message about that text.
    testsupport::expect_hostile_boxes(boxes, prompt->get(), {u8(purchasing::kReceiptLookupAsk)});
    // The four seeded counterparties are still there, so no input removed or added a row.
    EXPECT_EQ(count(QStringLiteral("select * from t_yhda")), 4);
}

} // namespace
