// Every box that stores a number refuses one its column cannot keep, with
// the box's name in the message, and stores an ordinary one.
#include "account_set_fixture.h"
#include "long_numbers.h"
#include "lot_rows.h"

#include "db/connection.h"
#include "masterdata/bankaccounts.h"
#include "masterdata/counterparty.h"
#include "masterdata/pieceweights.h"
#include "masterdata/productlist.h"
#include "masterdata/warehouses.h"
#include "masterdata/yhdagroup.h"
#include "purchasing/priceverification.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using namespace masterdata;
using namespace purchasing;
using lottest::u8;

class StorableNumbersTest : public testsupport::AccountSetTest {
protected:
    int serial = 0;
    QString next() { return QStringLiteral("%1").arg(++serial, 6, 10, QLatin1Char('0')); }
};

TEST_F(StorableNumbersTest, EveryNumberBoxRefusesWhatItsColumnCannotKeep)
{
    lottest::Lot received;
    received.number = QStringLiteral("K0009000000001-0"); // apart from the numbers the order box takes
    lottest::addLot(conn(), received);
    conn().execute(QStringLiteral("insert into pc_cp (编码, 名称) values ('01.00.000.0000', '钢材')"));
    const QString lot = received.number;

    const struct Box {
        const char *name; // as the window names the box
        std::function<db::Outcome(const QString &)> store;
    } boxes[] = {
        {"数量",
         [&](const QString &typed) {
             OrderEntry e = new_entry(QDate(2024, 3, 5));
             for (int box : kRequiredBoxes)
                 e.text[box] = QStringLiteral("1");
             e.text[QuantityBox] = typed;
             return save_order(conn(), e);
         }},
        {"实收数量",
         [&](const QString &typed) {
             return confirm_receipt(conn(), {lot, typed, QStringLiteral("1"), QDate(2024, 3, 12), QString(),
                                               u8("王五"), u8("一号库")});
         }},
        {"核实价格",
         [&](const QString &typed) {
             return db::Outcome(verify_price(conn(), lot, typed));
         }},
        {"件重", [&](const QString &typed) { return add_piece(conn(), lot, typed); }},
        {"期初款",
         [&](const QString &typed) {
             return save_bank_account(conn(), {next(), u8("工行"), u8("6222"), typed, QDate(2024, 1, 1)});
         }},
        {"期初余款",
         [&](const QString &typed) {
             CounterpartyCard c;
             c.code = QStringLiteral("0001") + next();
             c.name = c.searchCode = c.shortName = c.legalPerson = c.code;
             c.kind = u8(kKindSupplier);
             c.openingBalance = typed;
             return add_counterparty(conn(), c);
         }},
        {"信用等级",
         [&](const QString &typed) {
             Card c;
             c.code = QStringLiteral("0009") + next();
             c.name = c.searchCode = c.shortName = c.legalPerson = c.code;
             c.kind = u8("外");
             c.credit = typed;
             return save_new_card(conn(), c);
         }},
        {"仓库费率",
         [&](const QString &typed) {
             return add_warehouse(conn(), u8("库") + next(), typed);
         }},
        {"库存上限",
         [&](const QString &typed) {
             return db::Outcome(
                 save_product_rows(conn(), {{QStringLiteral("01.00.000.0000"), u8("钢材"), {}, typed, {}}}));
         }},
    };
    const QString nines(400, QLatin1Char('9'));
    const struct Typed {
        QString text;
        bool refused;
    } typedValues[] = {
        {nines, true},
        {QStringLiteral("-") + nines, true},
        {QStringLiteral("100000000000"), true}, // the bound itself
        // The leading number of the text: an exponent or a word ends it.
        {QStringLiteral("1e309"), false},
        {QStringLiteral("-1e309"), false},
        {QStringLiteral("NaN"), false},
        {QStringLiteral("12.5"), false},
    };
    for (const Box &box : boxes) {
        for (const Typed &typed : typedValues) {
            SCOPED_TRACE(std::string(box.name) + " " + typed.text.left(12).toStdString());
            const db::Outcome r = box.store(typed.text);
            if (typed.refused) {
                EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
                EXPECT_EQ(r.text, u8(box.name) + u8("数值过大，没有保存！"));
            } else {
                EXPECT_TRUE(r.ok()) << r.text.toStdString();
            }
        }
    }
    // Nothing of a refused value reached a column.
    for (const char *sql : {"select * from c_jh where abs(数量) >= 1e11 or abs(入库数量) >= 1e11 or abs(估计进价) >= 1e11",
                            "select * from jzb where abs(件重) >= 1e11", "select * from qm_bank where abs(qc) >= 1e11",
                            "select * from t_yhda where abs(期初余额) >= 1e11 or abs(信用等级) >= 1e11",
                            "select * from pc_fk where abs(ccf) >= 1e11", "select * from pc_cp where abs(库存上限) >= 1e11"})
        EXPECT_EQ(count(QString::fromUtf8(sql)), 0) << sql;
}

TEST_F(StorableNumbersTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    lottest::Lot received;
    received.number = QStringLiteral("K0009000000001-0"); // apart from the numbers the order takes
    lottest::addLot(conn(), received);
    const QString lot = received.number;

    const auto order = [&](int box, const QString &typed) {
        OrderEntry e = new_entry(QDate(2024, 3, 5));
        for (int b : kRequiredBoxes)
            e.text[b] = QStringLiteral("1");
        e.text[box] = typed;
        return save_order(conn(), e);
    };
    const auto lastOrder = [&](const char *column) {
        return conn()
            .scalar(QStringLiteral("select %1 from c_jh where 进货号 like 'K0001%' order by 进货号 desc limit 1").arg(u8(column)))
            .toDouble();
    };
    const auto receipt = [&](const QString &quantity, const QString &pieces) {
        return confirm_receipt(conn(), {lot, quantity, pieces, QDate(2024, 3, 12), QString(), u8("王五"), u8("一号库")});
    };
    const auto ofLot = [&](const char *column) {
        return conn().scalar(QStringLiteral("select %1 from c_jh where 进货号=?").arg(u8(column)), {lot}).toDouble();
    };
    const QString one = QStringLiteral("1");
    testsupport::expect_long_numbers_handled({
        {"order quantity", [&](const QString &t) { return order(QuantityBox, t); }, [&] { return lastOrder("数量"); }},
        {"order pieces", [&](const QString &t) { return order(PiecesBox, t); }, [&] { return lastOrder("件数"); }},
        {"order price", [&](const QString &t) { return order(PriceBox, t); }, [&] { return lastOrder("估计进价"); }},
        {"order freight", [&](const QString &t) { return order(FreightBox, t); }, [&] { return lastOrder("估计运费"); }},
        {"received quantity", [&](const QString &t) { return receipt(t, one); }, [&] { return ofLot("入库数量"); }},
        {"received pieces", [&](const QString &t) { return receipt(one, t); }, [&] { return ofLot("入库件数"); }},
    });
}

} // namespace
