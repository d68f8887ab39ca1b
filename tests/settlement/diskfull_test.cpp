// A server whose disk is full refuses each settlement write with SQLSTATE
// 53100: the desk reads the shared text with the server's name, no request
// to redo, and nothing changed. (A file's full disk: FullDisk in the admin suite.)
#include "account_set_fixture.h"
#include "settle_rows.h"

#include "db/connection.h"
#include "purchasing/documentprint.h"
#include "settlement/cardlists.h"
#include "settlement/cardprint.h"
#include "settlement/cards.h"

#include <QSqlDatabase>

#include <functional>

using namespace settlement;
using namespace settletest;

namespace {

// Runs five settlement and receipt writes against a table that refuses each row change with the
// disk_full error, then checks the outcome and the stored value. A trigger called no_room plays
// the full disk: fill() puts it on one table and makeRoom() takes it off, and both rely on the
// function no_room() that the test creates first. Each write runs twice, once blocked and once
// with the trigger gone, so the refusal is shown to come from the trigger and not from bad input.
class SettlementServerDiskFull : public testsupport::AccountSetTest {
protected:
    // Every write to `table` fails as a full disk would.
    void fill(const char *table)
    {
        // The trigger fires per row, so an update or delete that matches no row would pass
        // unhindered; the rows added at the start of the test give each write something to touch.
        conn().execute(QStringLiteral("create trigger no_room before insert or update or delete on %1 for each row "
                                      "execute function no_room()")
                           .arg(QString::fromUtf8(table)));
    }
    void makeRoom(const char *table)
    {
        // The trigger has the same name each time, so it must be gone before fill() meets the same
        // table again: c_jh and cw_hsk_xs each come up twice.
        conn().execute(QStringLiteral("drop trigger no_room on %1").arg(QString::fromUtf8(table)));
    }
};

TEST_F(SettlementServerDiskFull, EveryWriteSaysTheServersDiskIsFullAndChangesNothing)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "the server's disk_full; a file's full disk is FullDisk in the admin suite";
    // PL/pgSQL maps the condition name disk_full to SQLSTATE 53100, and the raised message is what
    // driverWords is searched for below.
    conn().execute(QStringLiteral("create function no_room() returns trigger language plpgsql as $$ begin "
                                  "raise exception 'could not extend file: No space left on device' using errcode = "
                                  "'disk_full'; end $$"));
    addReceipt(conn(), {.number = QStringLiteral("K1")});
    addPurchaseCard(conn(), {.number = QStringLiteral("J1"), .invoiceNumbers = QStringLiteral("FP1")});
    addReceipt(conn(), {.number = QStringLiteral("K2"), .card = QStringLiteral("J1")});
    addSalesCard(conn(), {.number = QStringLiteral("XH1")});
    // The order matters because the second run of each write takes effect: XH1 must get its
    // printed mark before the later case deletes it.
    const struct {
        const char *write;
        std::function<db::Outcome()> run;
        const char *table; // the one it cannot write
        const char *state; // what it would change
    } writes[] = {
        {"settlement card",
         [&] {
             // The trigger sits on the card table while the state is read from the receipt, so a
             // stamp left on K1 without its card would show as a change from "1/-".
             return create_card(conn(), CardKind::Purchase,
                                {u8("华东钢厂"), QStringLiteral("0001"), u8("总公司"), QDate(2024, 3, 15), {"K1"}});
         },
         "cw_hsk_jh", "select count(*) || '/' || coalesce(max(进货结算), '-') from c_jh where 进货号='K1'"},
        {"settlement card printed mark", [&] { return mark_printed(conn(), CardKind::Sales, QStringLiteral("XH1")); },
         "cw_hsk_xs", "select 作废标记 from cw_hsk_xs"},
        {"invoice numbers onto lines", [&] { return copy_invoice_numbers(conn(), CardKind::Purchase); }, "c_jh",
         "select coalesce(进货发票号, '-') from c_jh where 进货号='K2'"},
        {"settlement card delete", [&] { return delete_card(conn(), CardKind::Sales, QStringLiteral("XH1")); },
         "cw_hsk_xs", "select count(*) from cw_hsk_xs"},
        {"receipt printed mark", [&] { return purchasing::mark_printed(conn(), QStringLiteral("K1")); }, "c_jh",
         "select coalesce(打印, 0) from c_jh where 进货号='K1'"},
    };
    const QSqlDatabase server = conn().database();
    const QString full = u8("磁盘空间已满：帐套服务器 %1（数据库 %2）").arg(server.hostName(), server.databaseName());
    for (const auto &w : writes) {
        SCOPED_TRACE(w.write);
        const QString before = conn().scalar(u8(w.state)).toString();
        fill(w.table);
        const db::Outcome r = w.run();
        makeRoom(w.table);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_TRUE(r.text.startsWith(full)) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(u8("重做")));
        EXPECT_TRUE(r.driverWords.contains(QStringLiteral("No space left on device"))) << r.driverWords.toStdString();
        EXPECT_EQ(conn().scalar(u8(w.state)).toString(), before);
        // Running the same write again shows that the connection is still usable after the
        // failure.
        const db::Outcome again = w.run();
        EXPECT_TRUE(again.ok()) << again.text.toStdString();
    }
}

} // namespace
