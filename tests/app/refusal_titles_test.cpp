// A value the program refuses to store is told by its own checks, in words
// no window's description gives: the same refusal carries one title in
// every window, whichever window's other boxes it stands among.
#include "account_set_fixture.h"

#include "funds/expenses.h"
#include "masterdata/counterparty.h"
#include "masterdata/pieceweights.h"
#include "shell/options.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

class RefusalTitles : public testsupport::AccountSetTest {};

TEST_F(RefusalTitles, AValueTooLargeToStoreIsToldUnderOneTitleEverywhere)
{
    const QString huge(40, QLatin1Char('9'));
    masterdata::CounterpartyCard card;
    card.code = QStringLiteral("0001000099");
    card.name = card.searchCode = card.shortName = card.legalPerson = QStringLiteral("某某");
    card.kind = QStringLiteral("外");
    card.openingBalance = huge;
    const struct {
        const char *where;
        std::function<db::Outcome()> save;
    } cases[] = {
        {"the options' write-off minimum", [&] { return shell::save_write_off_minimum(huge); }},
        {"a counterparty's opening balance", [&] { return masterdata::add_counterparty(conn(), card); }},
        {"a piece weight", [&] { return masterdata::add_piece(conn(), QStringLiteral("K0001000000001-0"), huge); }},
        {"an expense's actual amount", [&] { return funds::confirm_expense(conn(), QStringLiteral("0001000000001"), huge); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const db::Outcome refused = c.save();
        EXPECT_EQ(refused.kind, db::Outcome::Kind::Refused);
        EXPECT_TRUE(refused.text.contains(QStringLiteral("数值过大，没有保存！"))) << refused.text.toStdString();
        EXPECT_EQ(refused.title.toStdString(), "系统提示！");
        EXPECT_EQ(refused.icon, platform::Icon::Information);
    }
}

} // namespace
