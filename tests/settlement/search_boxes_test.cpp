// The settlement windows' typed boxes against hostile input: the partner
// search finds only partners whose search code begins with the typed
// characters themselves; the card-number boxes compare whole numbers and
// find nothing; none of them ends in a database error.
#include "account_set_fixture.h"
#include "hostile_inputs.h"
#include "settle_rows.h"

#include "db/like.h"
#include "output/forms/reportgrid.h"
#include "platform/gui/droplist.h"
#include "settlement/forms/hsk_dy.h"
#include "settlement/forms/hsk_hz_qd.h"
#include "settlement/forms/hsk_xs_new.h"

#include <QLineEdit>
#include <QTest>
#include <functional>

using namespace settletest;
using testsupport::Hostile;

namespace {

class SettlementSearchBoxTest : public testsupport::AccountSetTest {
protected:
    // Returns the texts shown since the last call and empties the record, so one input's messages
    // are not counted for the next.
    QStringList messages()
    {
        QStringList out;
        for (const auto &m : prompt->get().shown)
            out << m.text;
        prompt->get().shown.clear();
        return out;
    }
};

TEST_F(SettlementSearchBoxTest, PartnerSearchTakesTypedTextAsText)
{
    // Three codes begin with a character that is special in SQL and the fourth is plain. If a
    // typed % or _ acted as a LIKE wildcard, other partners such as ba would be found as well.
    const struct {
        const char *code, *name;
    } partners[] = {{"'a", "引号"}, {"%a", "百分"}, {"_a", "下划"}, {"ba", "普通"}};
    for (const auto &p : partners)
        addPartner(conn(), u8(p.name), u8("外"), QString::fromLatin1(p.code));
    settlement::hsk_xs_new w;
    // The controls are found by object name, so renaming them in the window breaks this lookup and
    // not the build.
    auto *box = w.findChild<QLineEdit *>(QStringLiteral("jsdw"));
    auto *list = w.findChild<platform::DropList *>(QStringLiteral("List"));
    for (const testsupport::HostileInput &in : testsupport::hostile_inputs()) {
        SCOPED_TRACE(in.what);
        // The same window serves each input, so the list is emptied first; otherwise hits of the
        // previous search could be read as hits of this one.
        list->hide();
        list->clear();
        box->setText(in.text);
        QTest::keyClick(box, Qt::Key_Return);
        QStringList found;
        for (int i = 0; i < list->count(); ++i)
            found << list->item(i)->text();
        // Read for each input, even where only the hits are compared, so that nothing is left over
        // for the next round.
        const QStringList said = messages();
        // The three special characters must each find their own partner. A NUL or an overlong text
        // is instead answered with a message, the latter naming the permitted length.
        switch (in.kind) {
        case Hostile::Quote: EXPECT_EQ(found, QStringList{u8("引号")}); break;
        case Hostile::Percent: EXPECT_EQ(found, QStringList{u8("百分")}); break;
        case Hostile::Underscore: EXPECT_EQ(found, QStringList{u8("下划")}); break;
        case Hostile::Nul: EXPECT_EQ(said, QStringList{u8(db::kSearchHasNul)}); break;
        case Hostile::TooLong: EXPECT_EQ(said, QStringList{u8(db::kSearchTooLong).arg(db::kSearchMaxLength)}); break;
        }
    }
}

TEST_F(SettlementSearchBoxTest, CardNumberBoxesFindNothingForHostileText)
{
    // One card with one line exists, so an empty grid means the typed text matched nothing and not
    // that the tables were empty.
    addSalesCard(conn(), {QStringLiteral("XH1")});
    Sale s;
    s.card = QStringLiteral("XH1");
    addSale(conn(), s);
    settlement::hsk_dy print;
    settlement::hsk_hz_qd lines;
    // Both windows call their box Text1 and their grid M, so one loop serves them. They differ in
    // the answer to a search without rows: the print search says so, the card lines stay silent.
    const struct {
        const char *what;
        QWidget *window;
        const char *expected; // the message of a search without rows, or nullptr
    } boxes[] = {{"print search", &print, "没有单据"}, {"card lines", &lines, nullptr}};
    for (const auto &b : boxes) {
        for (const testsupport::HostileInput &in : testsupport::hostile_inputs()) {
            SCOPED_TRACE(std::string(b.what) + ": " + in.what);
            auto *box = b.window->findChild<QLineEdit *>(QStringLiteral("Text1"));
            box->setText(in.text);
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(messages(), b.expected ? QStringList{u8(b.expected)} : QStringList{});
            EXPECT_TRUE(b.window->findChild<output::ReportGrid *>(QStringLiteral("M"))->isEmptyGrid());
        }
    }
}

} // namespace
