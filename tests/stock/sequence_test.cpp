// Every document that moves stock, in random order from fixed seeds, with one
// checker of what cards, documents and counters must agree on after each step:
//   当前库存 = 入库数量 − live sales taken − transfer and processing orders,
//   已销数量 = live sales taken,
//   移库数 / 开平数 = confirmed / accepted orders, each such order's derived
//   card there as the order says, every document's card there, and each
//   counter at the number of documents it numbered.
#include "stock_fixture.h"

#include "common/money.h"
#include "inventory/adjustments.h"
#include "inventory/closing.h"
#include "shell/counters.h"

#include <functional>
#include <map>
#include <random>

using namespace stocktest;

namespace {

using common::Money;

// Drives one database through random steps and, after each, recomputes from the document tables
// what the cards should hold. The test loop asks draw() for an operation and runs it through the
// fixture's engine calls. It counts successes in numbered, then fails on whatever disagreements()
// lists. Random choices go through rng, so the seed and the order of draws decide the run. The
// database and numbered carry over from one seed to the next, so they must be kept or reset
// together.
class StockSequenceTest : public StockTest {
protected:
    std::mt19937 rng;
    std::map<shell::Counter, int> numbered;

    // Gives 0 to n-1. n must be above zero, because the remainder by zero is undefined.
    int pick(int n) { return int(rng() % unsigned(n)); }
    // Up to five decimals: the fifth is rounded where it is typed.
    QString quantity(int whole)
    {
        // The padding keeps the fraction's scale: picks of 3 and 7 give "3.00007", where unpadded
        // they would read 3.7. The range for quantity(40) is 0.00000 to 39.99999, so zero
        // quantities are tried too.
        return QString::number(pick(whole)) + QLatin1Char('.') + QString::number(pick(100000)).rightJustified(5, u'0');
    }
    // One of the first column's values, or empty when there is none.
    QString any(const char *sql)
    {
        // Callers' queries need their "order by": without it the database may return rows in
        // another order, and the same seed would pick another document.
        const db::QueryRows r = db::query_rows(conn(), u8(sql));
        // An empty result returns before pick(0) could be reached. The empty text then goes to the
        // engine as the document number, so steps with nothing to act on are exercised as well.
        return r.rows.empty() ? QString() : r.rows.at(pick(int(r.rows.size()))).first().toString();
    }
    QString anyCard() { return any("select 进货号 from c_jh order by 进货号"); }
    QString anyOpenCard() { return any("select 进货号 from c_jh where 标记 = 0 order by 进货号"); }
    // The null test is needed because in SQL null <> 1 is not true, and unmarked notes would drop
    // out. disagreements() uses the same condition for live sales; change both together.
    QString anyLiveNote() { return any("select 销售调拨单号 from c_xs where 作废标记 is null or 作废标记 <> 1 order by 1"); }

    db::Outcome order()
    {
        purchasing::OrderEntry e = purchasing::new_entry(kDay);
        // Must run before the named boxes are set, as it overwrites every box.
        for (QString &t : e.text)
            t = QStringLiteral("-");
        e.text[purchasing::SupplierBox] = u8("华东钢厂");
        e.text[purchasing::ProductNameBox] = u8("螺纹钢");
        e.text[purchasing::QuantityBox] = quantity(40);
        e.text[purchasing::PiecesBox] = QStringLiteral("5");
        e.text[purchasing::PriceBox] = QStringLiteral("3000.5");
        e.combo = {u8("总公司"), u8("买断"), u8("吨"), u8("李四")};
        return purchasing::save_order(conn(), e);
    }
    db::Outcome adjust()
    {
        inventory::AdjustmentNote n;
        // Takes a card with 标记 = 1, unlike sales and transfers, which draw from those at 0. The
        // checker has no term for adjustments, so one must leave 当前库存 equal to 入库数量 less the
        // documents.
        n.card = any("select 进货号 from c_jh where 标记 = 1 order by 进货号");
        n.date = kDay;
        n.quantity = quantity(3);
        return inventory::save_adjustment(conn(), n);
    }

    struct Op {
        const char *name;
        int weight;
        std::optional<shell::Counter> numbers; // the counter a Done outcome advanced
        // Receives the test as an argument because the table is static and outlives any one test
        // object; a captured this would dangle.
        std::function<db::Outcome(StockSequenceTest &)> run;
    };
    static const std::vector<Op> &operations()
    {
        using C = shell::Counter;
        using T = StockSequenceTest;
        // Weights are relative and add up to 67, so a sale is drawn about 12 times in 67. Adding,
        // moving or reweighting a row changes what every seed replays.
        static const std::vector<Op> ops = {
            {"order", 3, C::PurchaseOrder, [](T &t) { return t.order(); }},
            {"receive", 8, {}, [](T &t) { return t.receive(t.anyCard(), t.quantity(40), QString::number(t.pick(9))); }},
            {"sell", 12, C::SalesNote, [](T &t) { return t.sell(t.anyOpenCard(), t.quantity(6)); }},
            {"confirm sale", 8, {}, [](T &t) { return t.confirm(t.anyLiveNote(), t.quantity(6), QString::number(t.pick(4))); }},
            {"void sale", 3, {}, [](T &t) { return t.undo(t.anyLiveNote(), sales::LineUndo::Void); }},
            {"delete sale", 3, {}, [](T &t) { return t.undo(t.anyLiveNote(), sales::LineUndo::Delete); }},
            {"transfer", 6, C::Transfer, [](T &t) { return t.transfer(t.anyOpenCard(), t.quantity(4)); }},
            {"confirm transfer", 5, {}, [](T &t) {
                 // Picks among all transfer orders, confirmed ones included, so a repeated
                 // confirmation is tried; the checker still counts each order once.
                 return t.confirmTransfer(t.any("select ykdh from qm_ykd order by ykdh"), QString::number(t.pick(5)));
             }},
            {"delete transfer", 2, {}, [](T &t) {
                 // A deleted order leaves the checker's sums, so its quantity must be back in the
                 // source card's 当前库存.
                 return inventory::delete_transfer(t.conn(), t.any("select ykdh from qm_ykd order by ykdh"));
             }},
            {"process", 4, C::Processing, [](T &t) { return t.process(t.anyOpenCard(), t.quantity(4)); }},
            {"accept processing", 4, {}, [](T &t) { return t.accept(t.any("select jgdh from qm_jg order by jgdh")); }},
            {"delete processing", 2, {}, [](T &t) {
                 return inventory::delete_processing(t.conn(), t.any("select jgdh from qm_jg order by jgdh"));
             }},
            {"close", 2, {}, [](T &t) { return inventory::close_card(t.conn(), t.anyOpenCard(), u8("张三"), kDay); }},
            {"reopen", 2, {}, [](T &t) {
                 return inventory::reopen_card(t.conn(), t.any("select 进货号 from c_jh where 标记 = 1 order by 进货号"));
             }},
            {"adjust", 1, {}, [](T &t) { return t.adjust(); }},
            {"delete card", 2, {}, [](T &t) { return purchasing::delete_order(t.conn(), t.anyCard()); }},
        };
        return ops;
    }
    const Op &draw()
    {
        int total = 0;
        for (const Op &op : operations())
            total += op.weight;
        // Walks the weights as adjoining ranges: 0-2 is order, 3-10 receive, 11-22 sell. For 12,
        // order leaves 9, receive leaves 1, and 1 is below 12, so sell is drawn.
        int at = pick(total);
        for (const Op &op : operations()) {
            if (at < op.weight)
                return op;
            at -= op.weight;
        }
        // Not reached, since at starts below the sum of the weights; it gives every path a return
        // value.
        return operations().back();
    }

    // What does not agree, one line each; empty when everything does.
    QStringList disagreements()
    {
        QStringList out;
        const auto read = [&](const char *sql) { return db::query_rows(conn(), u8(sql)); };
        const auto at = [](const db::QueryRows &r, const QVariantList &row, const char *column) {
            // The column must be in the query's select list: indexOf gives -1 for an absent one,
            // which is no valid index.
            return row.at(int(r.columns.indexOf(u8(column))));
        };
        const auto money = [&](const db::QueryRows &r, const QVariantList &row, const char *column) {
            return Money::fromValue(at(r, row, column));
        };
        // What the documents say of one source card. ordered covers pending and completed orders
        // alike; transferred and processed cover just those that have made their card.
        struct Due {
            Money taken, ordered, transferred, processed;
        };
        std::map<QString, Due> due;
        const db::QueryRows cards = read("select * from c_jh");
        std::map<QString, const QVariantList *> cardRows;
        // The reference matters: the map keeps pointers into cards.rows, and a copied row would be
        // gone after its turn.
        for (const QVariantList &c : cards.rows)
            cardRows[at(cards, c, "进货号").toString()] = &c;
        // The last loop visits existing cards, so a document whose card was deleted would
        // otherwise go unnoticed.
        const auto missing = [&](const QString &card, const QString &what) {
            if (!cardRows.count(card))
                out << what + QStringLiteral(" draws on a card that is gone: ") + card;
        };

        const db::QueryRows lines = read("select 销售调单, 进货单号, 调拨数量, 实发数量 from c_xs "
                                         "where 作废标记 is null or 作废标记 <> 1");
        for (const QVariantList &l : lines.rows) {
            const QString card = at(lines, l, "进货单号").toString();
            missing(card, at(lines, l, "销售调单").toString());
            const QVariant delivered = at(lines, l, "实发数量");
            // A line counts at its ordered quantity until a delivered one is stored: 5 ordered and
            // 3.2 delivered takes 3.2. A stored zero is not null and takes nothing.
            due[card].taken += Money::fromValue(delivered.isNull() ? at(lines, l, "调拨数量") : delivered);
        }
        QStringList derived;
        for (const auto &[table, key, kind] : {std::tuple{"qm_ykd", "ykdh", "移库"}, std::tuple{"qm_jg", "jgdh", "开平"}}) {
            const db::QueryRows orders =
                db::query_rows(conn(), QStringLiteral("select %1 as n, jhh, sl, jsfgs, newjhh from %2").arg(u8(key), u8(table)));
            for (const QVariantList &o : orders.rows) {
                const QString card = at(orders, o, "jhh").toString();
                const QString order = at(orders, o, "n").toString();
                missing(card, order);
                const Money q = money(orders, o, "sl");
                // Added before newjhh is looked at, because an order holds its quantity from the
                // moment it is saved.
                due[card].ordered += q;
                const QVariant made = at(orders, o, "newjhh");
                if (made.isNull())
                    continue;
                (u8(kind) == u8("移库") ? due[card].transferred : due[card].processed) += q;
                const QString number = made.toString();
                derived << number;
                // A derived number is the source's first 15 characters plus one from A to ~, as
                // K0001900000001-A from K0001900000001-0. Any other length yields a null QChar,
                // which sorts below A and is reported.
                const QChar letter = number.size() == 16 ? number.back() : QChar();
                if (number.left(15) != card.left(15) || letter < u'A' || letter > u'~')
                    out << order + QStringLiteral(" made a card numbered ") + number;
                if (!cardRows.count(number)) {
                    // Skips the comparison below, where at() would throw for an absent card.
                    out << order + QStringLiteral(" made a card that is gone: ") + number;
                    continue;
                }
                const QVariantList &c = *cardRows.at(number);
                // Compares 数量, not 当前库存, since the derived card may itself have been drawn on by
                // now.
                if (at(cards, c, "进货方式").toString() != u8(kind) || money(cards, c, "数量") != q
                    || at(cards, c, "分公司").toString() != at(orders, o, "jsfgs").toString())
                    out << number + QStringLiteral(" is not the card its order ") + order + QStringLiteral(" made");
            }
        }
        // Checked over both tables together, because transfers and processing of one card share
        // the same 15-character stem and so compete for the last character.
        if (derived.removeDuplicates() > 0)
            out << QStringLiteral("two orders made cards of one number");

        for (const QVariantList &c : cards.rows) {
            const QString number = at(cards, c, "进货号").toString();
            const Due d = due[number];
            const auto expect = [&](const char *column, Money want) {
                if (money(cards, c, column) != want)
                    out << number + QLatin1Char(' ') + u8(column) + QLatin1Char(' ') + money(cards, c, column).toPlainText()
                               + QStringLiteral(", documents say ") + want.toPlainText();
            };
            // With 30 received, 5.5 sold and a pending transfer of 4, the card must show 20.5.
            expect("当前库存", money(cards, c, "入库数量") - d.taken - d.ordered);
            expect("已销数量", d.taken);
            expect("移库数", d.transferred);
            expect("开平数", d.processed);
        }

        // A counter is first checked after its first success, and must have started from zero for
        // the count to match.
        for (const auto &[counter, documents] : numbered) {
            const int stored = conn()
                                   .scalar(QStringLiteral("select %1 from xh where 部门 = '0001'").arg(shell::counter_column(counter)))
                                   .toString()
                                   .toInt();
            if (stored != documents)
                out << shell::counter_column(counter) + QStringLiteral(" at %1 after %2 documents").arg(stored).arg(documents);
        }
        return out;
    }
};

TEST_F(StockSequenceTest, EveryOrderOfDocumentsKeepsTheCardsRight)
{
    // Gives the early steps cards to pick, before any order has been saved.
    for (const char *c : {"K0001900000001-0", "K0001900000002-0"})
        addOrdered(u8(c));
    // Four seeds of 550 steps: 2,200 documents in all.
    for (const unsigned seed : {11u, 23u, 47u, 101u}) {
        rng.seed(seed);
        for (int step = 0; step < 550; ++step) {
            const Op &op = draw();
            const db::Outcome o = op.run(*this);
            // Other outcomes pass, since random steps often ask for what the engine may decline;
            // whatever the outcome, the checks below must hold.
            ASSERT_NE(o.kind, db::Outcome::Kind::Failed)
                << "seed " << seed << " step " << step << ' ' << op.name << ": " << o.text.toStdString() << ' '
                << o.dbWords.toStdString();
            // A step that did not succeed is left out, so a number it used up would show as a
            // mismatch.
            if (o.ok() && op.numbers)
                ++numbered[*op.numbers];
            const QStringList wrong = disagreements();
            ASSERT_TRUE(wrong.isEmpty()) << "seed " << seed << " step " << step << ' ' << op.name << ":\n"
                                         << wrong.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
