/*
 * Checks the piece list of a lot in jzb: lettering, weights and totals, and the sales numbers in
 * 调拨单号 that mark a piece as sold. Pieces mostly come in through add_piece and are then looked up
 * by lot and letter for the ID that modify_piece, delete_piece and write_sales_numbers work on.
 * After a refusal or failure the tests read the rows back, and in several places also check that
 * no transaction is left open. The last two tests cover the save that compares a lot with its
 * received quantity in c_jh, and the document key shared through shell::app().
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "masterdata/pieceweights.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

class PieceTest : public testsupport::AccountSetTest {
protected:
    // Joins the letters in the order load_pieces lists them, so one string checks count, order and
    // lettering together.
    QString letters(const QString &lot)
    {
        QString s;
        for (const PieceRow &p : load_pieces(conn(), lot).pieces)
            s += p.letter;
        return s;
    }
    // A letter can occur twice in a lot; the row with the lowest ID is then taken.
    qint64 idOf(const QString &lot, const QString &letter)
    {
        return conn().scalar("select ID from jzb where 入库单号=? and 件号=? order by ID", {lot, letter}).toLongLong();
    }
};

TEST(PieceLetters, ByPosition)
{
    // Letters run on from a by character code: 27 is 97 + 26 = 123, which is {, and 30 is 126,
    // which is ~. Position 31 would be 127, a control character, so from there the number itself
    // is used.
    const std::pair<int, const char *> cases[] = {{1, "a"},  {2, "b"},  {26, "z"}, {27, "{"},
                                                  {28, "|"}, {30, "~"}, {31, "31"}, {40, "40"}};
    for (const auto &[n, letter] : cases)
        EXPECT_EQ(piece_letter(n), QString::fromLatin1(letter)) << n;
}

TEST(PieceTotals, FourDecimalsHalvesToEven)
{
    // Each weight is rounded before adding: twice 0.33333 gives 0.3333 + 0.3333 = 0.6666, where
    // rounding the sum would give 0.6667. A half goes to the even digit, so 0.00005 becomes 0 and
    // 0.00015 becomes 0.0002.
    struct Case {
        std::vector<double> weights;
        const char *total;
    } cases[] = {
        {{}, "0"},
        {{0.33333, 0.33333}, "0.6666"},
        {{1.25, 2.5}, "3.75"},
        {{0.00005}, "0"},
        {{0.00015}, "0.0002"},
        {{0.1, 0.2}, "0.3"},
        {{12.3456, -0.3456}, "12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(piece_total(c.weights).toPlainText(), QString::fromLatin1(c.total));
}

TEST_F(PieceTest, AddLettersWeightsAndTotal)
{
    // A weight is read from its leading number: 1.5t counts as 1.5 and abc as 0, and both are
    // saved. The lot is trimmed, so the first three rows share K0001 and total 1.5 + 0 + 0.3333 =
    // 1.8333.
    struct Add {
        const char *lot, *weight;
    } adds[] = {{" K0001 ", "1.5t"}, {"K0001", "abc"}, {"K0001", "0.33333"}, {"K0002", "2"}};
    for (const Add &a : adds)
        EXPECT_EQ(add_piece(conn(), a.lot, a.weight).kind, db::Outcome::Kind::Done);
    const PieceList list = load_pieces(conn(), "K0001");
    ASSERT_EQ(list.pieces.size(), 3u);
    EXPECT_EQ(list.pieces[0].weight, 1.5);
    EXPECT_EQ(list.pieces[1].weight, 0);
    ASSERT_TRUE(list.total);
    EXPECT_EQ(list.total->toPlainText(), "1.8333");
    EXPECT_EQ(letters("K0001"), "abc");
    EXPECT_EQ(letters("K0002"), "a");
    // Empty boxes: nothing happens.
    EXPECT_EQ(add_piece(conn(), "", "1").kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(add_piece(conn(), "K0001", "").kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(count("select * from jzb"), 4);
}

TEST_F(PieceTest, LettersFollowTheCountSoADeletionRepeatsOne)
{
    // Three pieces get a, b and c. With b deleted two are left, so the next one is lettered as the
    // third, c again. Letters are therefore not unique in a lot, and pieces have to be addressed
    // by ID.
    for (int i = 0; i < 3; ++i)
        add_piece(conn(), "K1", "1");
    ASSERT_EQ(delete_piece(conn(), QString::number(idOf("K1", "b")), "1").kind, db::Outcome::Kind::Done);
    add_piece(conn(), "K1", "1");
    EXPECT_EQ(letters("K1"), "acc");
}

TEST_F(PieceTest, ModifyAndDelete)
{
    add_piece(conn(), "K1", "1");
    add_piece(conn(), "K1", "2");
    const QString a = QString::number(idOf("K1", "a"));
    EXPECT_EQ(modify_piece(conn(), a, "1.25kg").kind, db::Outcome::Kind::Done);
    EXPECT_EQ(conn().scalar("select 件重 from jzb where ID=?", {a.toLongLong()}).toDouble(), 1.25);
    // The totals row's number (0) and a missing one find nothing, and say so.
    EXPECT_EQ(modify_piece(conn(), "0", "9").text, "没有序号为 0 的件，没有修改！");
    EXPECT_EQ(delete_piece(conn(), "0", "3").kind, db::Outcome::Kind::NotFound);
    // An empty ID or weight box is Refused, unlike a number without a row, which is NotFound.
    EXPECT_EQ(modify_piece(conn(), "", "9").kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(delete_piece(conn(), a, "").kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(count("select * from jzb where 件重=9"), 0);
    EXPECT_EQ(count("select * from jzb"), 2);
    EXPECT_EQ(delete_piece(conn(), a, "1.25").kind, db::Outcome::Kind::Done);
    EXPECT_EQ(letters("K1"), "b");
}

TEST_F(PieceTest, ASoldPieceIsNotDeleted)
{
    add_piece(conn(), "K1", "1");
    add_piece(conn(), "K1", "2");
    const qint64 a = idOf("K1", "a"), b = idOf("K1", "b");
    conn().execute("update jzb set 调拨单号='X0001000000001' where ID=?", {a});
    conn().execute("update jzb set 调拨单号='' where ID=?", {b}); // empty: unsold
    EXPECT_EQ(delete_piece(conn(), QString::number(a), "1").kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(count("select * from jzb where ID=?", {a}), 1);
    EXPECT_FALSE(conn().inTransaction());
    // A sold piece can still be re-weighed.
    EXPECT_EQ(modify_piece(conn(), QString::number(a), "1.1").kind, db::Outcome::Kind::Done);
    EXPECT_EQ(delete_piece(conn(), QString::number(b), "2").kind, db::Outcome::Kind::Done);
}

TEST_F(PieceTest, AWeightBeyondTheStorableRangeIsRefusedAndNeverBreaksTheList)
{
    add_piece(conn(), "K1", "1");
    const QString a = QString::number(idOf("K1", "a"));
    // 400 digits are beyond the largest double, about 1.8e308, so this covers a weight that no
    // finite double can hold, next to 100000000000, the smallest whole number refused.
    const QString nines(400, u'9');
    for (const QString &weight : QStringList{QStringLiteral("100000000000"), nines, QStringLiteral("-") + nines}) {
        const db::Outcome r = add_piece(conn(), "K1", weight);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, "件重数值过大，没有保存！");
        EXPECT_EQ(modify_piece(conn(), a, weight).text, "件重数值过大，没有保存！");
    }
    EXPECT_TRUE(add_piece(conn(), "K1", "99999999999").ok());
    EXPECT_TRUE(modify_piece(conn(), a, "2").ok());
    EXPECT_EQ(count("select * from jzb"), 2);
    EXPECT_EQ(conn().scalar("select 件重 from jzb where ID=?", {a.toLongLong()}).toDouble(), 2);
    EXPECT_FALSE(conn().inTransaction());
    PieceList list;
    // The limit is for one piece and not for the sum: 2 + 99999999999 = 100000000001 is still
    // listed with its total.
    ASSERT_NO_THROW(list = load_pieces(conn(), "K1"));
    ASSERT_TRUE(list.total);
    EXPECT_EQ(list.total->toPlainText(), "100000000001");

    // Rows that came in some other way still list, only without a total.
    conn().execute("insert into jzb (入库单号, 件号, 件重) values ('K2', 'a', 1e300)");
    ASSERT_NO_THROW(list = load_pieces(conn(), "K2"));
    EXPECT_EQ(list.pieces.size(), 1u);
    EXPECT_FALSE(list.total);
}

TEST_F(PieceTest, SalesNumbersAreWrittenAllOrNothing)
{
    add_piece(conn(), "K1", "1");
    add_piece(conn(), "K1", "2");
    const qint64 a = idOf("K1", "a"), b = idOf("K1", "b");
    conn().execute("update jzb set 调拨单号='X1' where ID=?", {b});
    EXPECT_EQ(write_sales_numbers(conn(), {}).kind, db::Outcome::Kind::Refused);
    // A piece deleted meanwhile: nothing of the grid is written.
    const db::Outcome gone = write_sales_numbers(conn(), {{QString::number(a), "X5"}, {"999", "X6"}});
    EXPECT_EQ(gone.kind, db::Outcome::Kind::NotFound);
    EXPECT_TRUE(conn().scalar("select 调拨单号 from jzb where ID=?", {a}).toString().isEmpty());
    ASSERT_EQ(write_sales_numbers(conn(), {{QString::number(a), " X9 "}, {QString::number(b), ""}}).kind, db::Outcome::Kind::Done);
    EXPECT_EQ(conn().scalar("select 调拨单号 from jzb where ID=?", {a}).toString(), "X9");
    EXPECT_EQ(conn().scalar("select 调拨单号 from jzb where ID=?", {b}).toString(), ""); // unsold again

    // Makes the row that takes X8 fail, so finding X9 and not X7 on the other piece shows that the
    // whole save was undone.
    refuse("before update", "jzb", "refused", "new.调拨单号='X8'");
    const db::Outcome r = write_sales_numbers(conn(), {{QString::number(a), "X7"}, {QString::number(b), "X8"}});
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(conn().scalar("select 调拨单号 from jzb where ID=?", {a}).toString(), "X9");
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(PieceTest, TheOlderWindowsSaveWeighsTheLotAgainstWhatWasReceived)
{
    conn().execute("insert into c_jh (进货号, 入库数量) values ('K1', 10), ('K2', null)");
    add_piece(conn(), "K1", "4");
    add_piece(conn(), "K1", "5.4");
    // Listed 9.4: the new piece is taken while 9.4 + 0.5 stays within the 10 received.
    const db::Outcome taken = add_piece_within_received(conn(), "K1", "0.1");
    // The value returned is the new total, 9.4 + 0.1. The check adds the fixed 0.5 to the listed
    // total and leaves the typed weight out: at 9.5 a piece of 0.1 still goes in, although 9.5 +
    // 0.1 + 0.5 would be over 10.
    ASSERT_TRUE(taken.ok()) << taken.text.toStdString();
    EXPECT_EQ(taken.value.toString(), "9.5");
    EXPECT_EQ(letters("K1"), "abc");
    // Listed 9.5: 9.5 + 0.5 is not over 10 either; 9.6 + 0.5 is.
    ASSERT_TRUE(add_piece_within_received(conn(), "K1", "0.1").ok());
    const db::Outcome over = add_piece_within_received(conn(), "K1", "0.2");
    EXPECT_EQ(over.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(over.text, "件重总数已超过入库数量!请检查。");
    // A refusal returns the total as it would have been, 9.6 + 0.2, though the piece is not
    // stored.
    EXPECT_EQ(over.value.toString(), "9.8");
    EXPECT_EQ(letters("K1"), "abcd");

    // No lot, a lot never received, no lot row, an empty weight: nothing, without a word.
    const char *silent[][2] = {{"", "1"}, {"K2", "1"}, {"K9", "1"}, {"K1", ""}};
    // These refusals carry no text, unlike the one for a lot that is over, so a caller has to look
    // at the kind and not at the message.
    for (const auto &c : silent) {
        const db::Outcome r = add_piece_within_received(conn(), c[0], c[1]);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused) << c[0];
        EXPECT_TRUE(r.text.isEmpty()) << c[0];
    }
    EXPECT_EQ(count("select * from jzb"), 4);
}

TEST_F(PieceTest, TheWindowTakesAndEmptiesTheDocumentKey)
{
    // The lot reaches the window through the application state and not as an argument. It is read
    // trimmed, and closing the window empties the key.
    shell::app().currentDocKey = " K0001 ";
    EXPECT_EQ(piece_window_lot(), "K0001");
    close_piece_window();
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

} // namespace
