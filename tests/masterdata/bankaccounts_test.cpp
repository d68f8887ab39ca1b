/*
 * Runs save, modify and delete of bank accounts against a real connection and compares the stored
 * qm_bank row and the rz audit rows with what each call reported. Input goes in through entry, the
 * table is read back through row, and the log is counted through audits. The account number is the
 * key throughout: a save overwrites the row that has it, and a number held by two rows blocks both
 * save and modify. The required boxes are tested before blanks are trimmed, so a blank box counts
 * as filled.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/bankaccounts.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class BankAccountTest : public testsupport::AccountSetTest {
protected:
    static BankEntry entry(const QString &number, const QString &bank, const QString &account,
                           const QString &balance = QStringLiteral("100"), QDate date = QDate(2024, 1, 1))
    {
        // The braces fill BankEntry by position. The first four values are all strings, so
        // swapping two of them would still compile.
        return {number, bank, account, balance, date};
    }

    // An empty list comes back unless exactly one row has the number, so an absent and a doubled
    // number both fail a comparison. Callers index by the select order: 1 is the bank, 3 the
    // opening balance.
    QVariantList row(const QString &number)
    {
        const db::QueryRows rows = db::query_rows(conn(), QStringLiteral("select bh,bank,zh,qc,qcrq,bm from qm_bank where bh=?"),
                                         {number});
        return rows.rows.size() == 1 ? rows.rows.first() : QVariantList{};
    }

    // The operator is fixed to 007, so this counts nothing written after signIn has switched to
    // operator 008.
    int audits(const QString &event, const QString &detail)
    {
        return count(QStringLiteral("select * from rz where 功能=? and 号码=? and 标记=0 and 工号='007'"),
                     {event, detail});
    }
};

TEST_F(BankAccountTest, SaveAddsANewNumberAndOverwritesAnExistingOne)
{
    // The blanks around number and bank are trimmed before storing, which is why the lookup below
    // uses plain 01.
    EXPECT_EQ(save_bank_account(conn(), entry(QStringLiteral(" 01 "), QStringLiteral(" 工行 "), QStringLiteral("6222"))).text, QString::fromUtf8(kBankSaved));
    EXPECT_EQ(row(QStringLiteral("01")),
              (QVariantList{QStringLiteral("01"), QStringLiteral("工行"), QStringLiteral("6222"), 100.0,
                            QStringLiteral("2024-01-01"), QStringLiteral("总公司")}));

    // Another organisation saves the same number: every column is its now.
    signIn(QStringLiteral("李四"), QStringLiteral("008"), QStringLiteral("0002"), QStringLiteral("分公司"));
    // The amount is read up to the comma: "1,000" is stored as 1.0, not 1000.
    EXPECT_EQ(save_bank_account(conn(), entry(QStringLiteral("01"), QStringLiteral("农行"), QStringLiteral("9555"),
                                              QStringLiteral("1,000"), QDate(2025, 2, 3))).text, QString::fromUtf8(kBankSaved));
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 1);
    EXPECT_EQ(row(QStringLiteral("01")),
              (QVariantList{QStringLiteral("01"), QStringLiteral("农行"), QStringLiteral("9555"), 1.0,
                            QStringLiteral("2025-02-03"), QStringLiteral("分公司")}));
    // The overwriting save is logged under the same function name as the first one, so two rows
    // are expected, and the second carries the new operator and bank.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='银行录入'")), 2);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 号码='李四/农行'")), 1);
}

TEST_F(BankAccountTest, ANumberStoredTwiceIsNeitherSavedNorModified)
{
    // The two rows are inserted directly, since a second save of 07 would overwrite the first row
    // instead of adding one.
    conn().execute(QStringLiteral("insert into qm_bank (bh,bank) values ('07','甲'),('07','乙')"));
    EXPECT_EQ(save_bank_account(conn(), entry(QStringLiteral("07"), QStringLiteral("丙"), QStringLiteral("1"))).text, QString::fromUtf8(kBankAmbiguous));
    EXPECT_EQ(modify_bank_account(conn(), entry(QStringLiteral("07"), QStringLiteral("丙"), QStringLiteral("1"))).text, QString::fromUtf8(kBankAmbiguous));
    // Neither row was picked for the update, and an ambiguous number leaves no audit row either.
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank where bank='丙'")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(BankAccountTest, ModifyAndDeleteOfAnUnknownNumberSaySoAndWriteNothing)
{
    ASSERT_EQ(save_bank_account(conn(), entry(QStringLiteral("01"), QStringLiteral("工行"), QStringLiteral("6222"))).text, QString::fromUtf8(kBankSaved));
    // Taken after the successful save, whose own audit row must not count as written by the two
    // calls below.
    const int before = count(QStringLiteral("select * from rz"));
    EXPECT_EQ(modify_bank_account(conn(), entry(QStringLiteral("02"), QStringLiteral("建行"), QStringLiteral("1"))).kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(delete_bank_account(conn(), entry(QStringLiteral("02"), QStringLiteral("建行"), QStringLiteral("1"))).kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), before);
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank where bank='工行'")), 1);

    // An empty balance is accepted and stored as 0.0, replacing the 100 of the first save.
    EXPECT_EQ(modify_bank_account(conn(), entry(QStringLiteral("01"), QStringLiteral("建行"), QStringLiteral("77"),
                                                QString())).text, QString::fromUtf8(kBankModified));
    EXPECT_EQ(row(QStringLiteral("01")).value(3), QVariant(0.0));
    EXPECT_EQ(audits(QStringLiteral("银行修改"), QStringLiteral("张三/建行")), 1);
    // The delete needs every box although it goes by number alone.
    EXPECT_EQ(delete_bank_account(conn(), entry(QStringLiteral("01"), QStringLiteral("建行"), QString())).text, QString::fromUtf8(kBankMissing));
    // The stored account is 77 and the entry says x, yet the row goes: once the boxes are filled,
    // only the number selects it.
    EXPECT_EQ(delete_bank_account(conn(), entry(QStringLiteral("01"), QStringLiteral("建行"), QStringLiteral("x"))).text, QString::fromUtf8(kBankDeleted));
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 0);
    EXPECT_EQ(audits(QStringLiteral("银行删除"), QStringLiteral("张三/建行")), 1);
}

TEST_F(BankAccountTest, RequiredBoxesAreTestedAsTyped)
{
    const struct {
        const char *number, *bank, *account;
        bool incomplete;
    } cases[] = {
        {"", "工行", "1", true},  {"01", "", "1", true}, {"01", "工行", "", true},
        {" ", " ", " ", false}, // blanks pass and are stored empty
        {"01", "工行", "1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.number) + "|" + c.bank + "|" + c.account);
        const BankEntry e =
            entry(QString::fromUtf8(c.number), QString::fromUtf8(c.bank), QString::fromUtf8(c.account));
        // The complete cases are checked by the predicate alone and not saved, so the table must
        // still be empty after the loop.
        EXPECT_EQ(bank_entry_incomplete(e), c.incomplete);
        if (c.incomplete) {
            EXPECT_EQ(save_bank_account(conn(), e).text, QString::fromUtf8(kBankMissing));
        }
    }
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 0);
    // Three single blanks pass the check because it sees the untrimmed text; trimming then leaves
    // three empty columns in the row.
    EXPECT_EQ(save_bank_account(conn(), entry(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "))).text, QString::fromUtf8(kBankSaved));
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank where bh='' and bank='' and zh=''")), 1);
}

TEST_F(BankAccountTest, TextsWithQuotesAreStoredAsTyped)
{
    // The quote would end an SQL literal if the number were pasted into the statement, so both the
    // save and the lookup depend on bound values.
    const QString number = QStringLiteral("0'1");
    ASSERT_EQ(save_bank_account(conn(), entry(number, QStringLiteral("O'Bank"), QStringLiteral("1%"))).text, QString::fromUtf8(kBankSaved));
    EXPECT_EQ(row(number).value(1), QVariant(QStringLiteral("O'Bank")));
    // The list shows the date before the balance, the reverse of the order that row selects.
    EXPECT_EQ(bank_accounts(conn()).columns,
              (QStringList{QStringLiteral("编号"), QStringLiteral("开户银行"), QStringLiteral("帐号"),
                           QStringLiteral("期初日期"), QStringLiteral("期初")}));
}

} // namespace
