/*
 * Checks, stores, changes, deletes and lists purchase orders, each of them a card in c_jh. An
 * OrderEntry carries the contents of the window: save_order and modify_order check it first and
 * then write it through orderValues, while load_list_row fills it from a row of the list. The
 * three writes go through run_write, with the audit record in the same transaction as the change,
 * and report refusals as outcomes. Column names, values and list cells are matched by position, so
 * their orders must be changed together.
 */
#include "purchasing/purchaseorder.h"

#include "purchasing/enginesupport.h"
#include "purchasing/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/writes.h"

namespace purchasing {

namespace {

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

QVariant dateValue(const QDate &d)
{
    // An invalid date becomes a null QVariant and is stored as NULL.
    return d.isValid() ? QVariant(common::iso_date(d)) : QVariant();
}

// Stored as computed: the amount is never cut to fewer decimals.
double amount_of(double price, double quantity)
{
    return price * quantity;
}

QString auditDetail(const QString &number)
{
    // Gives the user's name, a slash and the card number; the three writes share this form in the
    // audit log.
    return shell::app().login.userName + QLatin1Char('/') + number;
}

bool hasSales(db::Connection &conn, const QString &number)
{
    return conn.scalar(QStringLiteral("select count(*) as xcoun from c_xs where 进货单号=?"), {number}).toInt() > 0;
}

// The order columns the window writes, without 进货号, 入库金额 and
// 传送标记, which the caller decides; orderValues gives them in this order.
constexpr const char kOrderColumns[] =
    "原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, 质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, "
    "等级, 数量, 件数, 估计进价, 单位, 估计运费, 杂费, 进货员, 产地, 生产日期, 备注";

// Gives 23 values for the 23 names in kOrderColumns. The insert and the update both pair them by
// position, so a new column needs its value at the same place here.
QVariantList orderValues(const OrderEntry &e)
{
    const auto &t = e.text;
    const auto &c = e.combo;
    return {
        trim_spaces(t[ContractBox]),
        trim_spaces(c[KindCombo]),
        dateValue(e.entryDate),
        dateValue(e.shipDate),
        trim_spaces(t[SupplierBox]),
        trim_spaces(c[BranchCombo]),
        trim_spaces(t[CertificateBox]),
        trim_spaces(t[ProductNameBox]),
        trim_spaces(t[ProductCodeBox]),
        trim_spaces(t[SpecBox]),
        trim_spaces(t[GradeBox]),
        trim_spaces(t[ColourBox]),
        trim_spaces(t[ClassBox]),
        quantity_value(t[QuantityBox]),
        common::leading_number(t[PiecesBox]),
        common::leading_number(t[PriceBox]),
        trim_spaces(c[UnitCombo]),
        common::leading_number(t[FreightBox]),
        common::leading_number(t[ChargesBox]),
        trim_spaces(c[BuyerCombo]),
        trim_spaces(t[OriginBox]),
        dateValue(e.productionDate),
        trim_spaces(t[RemarkBox]),
    };
}

} // namespace

int first_empty_box(const OrderEntry &e)
{
    for (int box : kRequiredBoxes) {
        // The text is not trimmed, so a box holding only blanks counts as filled. The first empty
        // box in the order of kRequiredBoxes is returned.
        if (e.text[box].isEmpty())
            return box;
    }
    return -1;
}

double quantity_value(const QString &typed)
{
    return common::typed_quantity(typed);
}

double amount_value(const QString &typedPrice, const QString &typedQuantity)
{
    // A price of 3500 and a quantity of 12.5 give 43750.
    return amount_of(common::leading_number(typedPrice), common::leading_number(typedQuantity));
}

QString out_of_range_entry(const OrderEntry &e)
{
    const auto n = [&e](int box) { return common::leading_number(e.text[box]); };
    // The amount is tested beside its factors, because two numbers that each fit can have a
    // product that does not. An empty result means that everything fits.
    return common::out_of_range_text({
        {QStringLiteral("数量"), n(QuantityBox)},
        {QStringLiteral("件数"), n(PiecesBox)},
        {QStringLiteral("价格"), n(PriceBox)},
        {QStringLiteral("运费"), n(FreightBox)},
        {QStringLiteral("杂费"), n(ChargesBox)},
        {QStringLiteral("入库金额"), amount_value(e.text[PriceBox], e.text[QuantityBox])},
    });
}

namespace {

db::Outcome prompt(const QString &text, const char *title = kTitlePrompt)
{
    // Only builds the refusal and shows nothing. A null title gives an empty one, which
    // delete_order uses.
    return db::Outcome::refused(text, title ? tr8(title) : QString(), platform::Icon::Information);
}

// Empty boxes first, then numbers the columns cannot keep, then texts their indexes cannot.
db::Outcome check_entry(const OrderEntry &e)
{
    if (first_empty_box(e) >= 0)
        return prompt(tr8(kEmptyField));
    if (const QString bad = out_of_range_entry(e); !bad.isEmpty())
        return prompt(bad);
    // These are the texts with a length limit from an index; the first check that fails decides
    // the message.
    if (const QString bad = common::too_long_text({{QStringLiteral("供应商"), e.text[SupplierBox]},
                                                   {QStringLiteral("产品名称"), e.text[ProductNameBox]},
                                                   {QStringLiteral("产品编码"), e.text[ProductCodeBox]},
                                                   {QStringLiteral("规格"), e.text[SpecBox]},
                                                   {QStringLiteral("材质"), e.text[GradeBox]},
                                                   {QStringLiteral("颜色"), e.text[ColourBox]},
                                                   {QStringLiteral("产地"), e.text[OriginBox]},
                                                   {QStringLiteral("分公司"), e.combo[BranchCombo]}});
        !bad.isEmpty())
        return prompt(bad);
    return db::Outcome::done();
}

// The error record of the order writes: the event, with the database's words as its 号码.
shell::WriteFailure failure(const char *text, const char *event)
{
    // The %1 takes the database's error text when the write fails.
    return {tr8(text), tr8(kTitlePrompt), platform::Icon::Information, tr8(event), QStringLiteral("%1")};
}

} // namespace

db::Outcome save_order(db::Connection &conn, const OrderEntry &e)
{
    // Tested before run_write, so a refused entry takes no number from the counter.
    if (db::Outcome refused = check_entry(e); !refused.ok())
        return refused;
    const QString org = shell::app().login.orgCode;
    return shell::run_write(conn, failure(kSaveFailed, kLogSaveError), [&] {
        const QString counter = shell::next_purchase_order_no(org, conn).trimmed();
        // With org 001 and counter 0000000123 the card becomes K0010000000123-0, which is 16
        // characters. order_list_query relies on that length.
        const QString number = QLatin1Char('K') + org + counter + QStringLiteral("-0");
        QVariantList values{number};
        values += orderValues(e);
        // The list now holds 26 values: the number, the 23 of orderValues, the amount and the mark
        // 2, which modify_order also writes for a card not yet received. The insert makes its 26
        // question marks from this size, 25 with a comma and one without.
        values << amount_value(e.text[PriceBox], e.text[QuantityBox]) << 2;
        // Nothing in the save reads the card back: on a server it goes with COMMIT.
        conn.executeHeld(QStringLiteral("insert into c_jh (进货号, ") + QString::fromUtf8(kOrderColumns)
                             + QStringLiteral(", 入库金额, 传送标记) values (")
                             + QStringLiteral("?, ").repeated(int(values.size()) - 1) + QStringLiteral("?)"),
                         values);
        shell::write_log(conn, tr8(kLogSave), auditDetail(number), 0);
        return db::Outcome::done(tr8(kSaved).arg(number), tr8(kTitleSystem), platform::Icon::Information).numbered(number);
    });
}

db::Outcome modify_order(db::Connection &conn, const QString &numberText, const OrderEntry &e)
{
    const QString number = trim_spaces(numberText);
    if (db::Outcome refused = check_entry(e); !refused.ok())
        return refused;
    return shell::run_write(conn, failure(kModifyHasSales, kLogModifyError), [&] {
        // The sales test runs inside the transaction, so no sale can slip in
        // between the test and the rewrite.
        if (hasSales(conn, number))
            return prompt(tr8(kModifyHasSales));
        db::Recordset card;
        card.open(QStringLiteral("select 入库日期, 入库数量 from c_jh where 进货号=?"), conn,
                  db::Recordset::Lock::ReadOnly, {number});
        const bool found = card.recordCount() == 1;
        // A card counts as received once its 入库日期 holds more than blanks; this decides both the
        // amount and the mark below.
        const bool received = found && !trim_spaces(card.text(QStringLiteral("入库日期"))).isEmpty();
        const double receivedQuantity = found ? card.number(QStringLiteral("入库数量")) : 0;
        card.close();
        if (!found)
            return db::Outcome::notFound(tr8(kModifyNoCard), tr8(kTitlePrompt), platform::Icon::Information);
        // A received card is valued by what arrived and not by what was typed: price 100, typed 10
        // and received 9.5 give 950, while the same card before receipt gives 1000.
        const double amount = received ? amount_of(common::leading_number(e.text[PriceBox]), receivedQuantity)
                                       : amount_value(e.text[PriceBox], e.text[QuantityBox]);
        // check_entry tested the amount with the typed quantity only, so the one from the received
        // quantity needs its own test.
        if (const QString bad = common::out_of_range_text({{QStringLiteral("入库金额"), amount}}); !bad.isEmpty())
            return prompt(bad);
        QVariantList values = orderValues(e);
        // Follows the order of the question marks: the order columns, the amount, the mark (0 when
        // received, otherwise 2) and last the number for the where.
        values << amount << (received ? 0 : 2) << number;
        QString assignments;
        // Splitting needs exactly a comma and one blank between the names in kOrderColumns. The
        // result reads \"原进货合同=?, 进货方式=?, \" and so on, and its last comma leads over to 入库金额.
        for (const QString &column : QString::fromUtf8(kOrderColumns).split(QStringLiteral(", ")))
            assignments += column + QStringLiteral("=?, ");
        conn.execute(QStringLiteral("update c_jh set ") + assignments
                         + QStringLiteral("入库金额=?, 传送标记=? where 进货号=?"),
                     values);
        shell::write_log(conn, tr8(kLogModify), auditDetail(number), 0);
        return db::Outcome::done(tr8(kModified).arg(number), tr8(kTitleSystem), platform::Icon::Information)
            .numbered(number);
    });
}

// The first reason why a card may not go, as its refusal text; empty when none.
static const char *card_in_use(db::Connection &conn, const QString &number)
{
    // The tests run in a fixed order and the first hit gives the message, so a card that is both
    // sold and settled is reported as sold.
    if (hasSales(conn, number))
        return kDeleteHasSales;
    // Read with lock_rows so that the columns tested here still hold when delete_order removes the
    // card in the same transaction.
    const db::QueryRows card = db::query_rows(
        conn,
        QStringLiteral("select 进货结算, 移库数, 开平数, 进货发票号, 发票号 from c_jh where 进货号=?")
            + db::dialect::lock_rows(conn.backend()),
        {number});
    // A missing card is not in use; delete_order then finds that its delete touched no row and
    // reports the card as gone.
    if (card.empty())
        return nullptr;
    // Looks a column up by name, so each name asked for below must stand in the select above;
    // otherwise indexOf gives -1, which is no valid position.
    const auto cell = [&](const char *column) {
        return card.rows.first().at(int(card.columns.indexOf(tr8(column))));
    };
    // NULL and blanks both count as no entry.
    const auto has = [](const QVariant &text) { return !text.isNull() && !trim_spaces(text.toString()).isEmpty(); };
    // The statement must have exactly one question mark, which takes the card number.
    const auto any = [&](const char *sql) { return conn.scalar(tr8(sql), {number}).toInt() > 0; };
    if (has(cell("进货结算")))
        return kDeleteSettled;
    // A pending order has taken its quantity already; a done one made a card.
    if (cell("移库数").toDouble() != 0 || any("select count(*) as n from qm_ykd where jhh=?"))
        return kDeleteTransferred;
    if (cell("开平数").toDouble() != 0 || any("select count(*) as n from qm_jg where jhh=?"))
        return kDeleteProcessed;
    // The tests above look for the card as the source, in jhh. These two look for it as the card
    // that a transfer or processing order made, in newjhh.
    if (any("select count(*) as n from qm_ykd where newjhh=?"))
        return kDeleteTransferDerived;
    if (any("select count(*) as n from qm_jg where newjhh=?"))
        return kDeleteProcessingDerived;
    if (has(cell("进货发票号")) || has(cell("发票号")))
        return kDeleteInvoiced;
    return nullptr;
}

db::Outcome delete_order(db::Connection &conn, const QString &cellText, const char *auditEvent)
{
    const QString number = trim_spaces(cellText);
    // An empty number is refused with an empty text, before any transaction starts.
    if (number.isEmpty())
        return db::Outcome::refused({});
    return shell::run_write(conn, failure(kDeleteFailed, auditEvent), [&] {
        // Test, delete and audit record in one transaction: nothing can take
        // hold of the card after the test, and no card goes without its record.
        if (const char *refusal = card_in_use(conn, number))
            return prompt(tr8(refusal).arg(number), nullptr);
        // The number of deleted rows tells whether the card was still there; with 0 the method
        // returns before the audit record is written.
        if (conn.execute(QStringLiteral("delete from c_jh where 进货号=?"), {number}) == 0)
            return db::Outcome::notFound(tr8(kDeleteGone).arg(number), tr8(kTitlePrompt), platform::Icon::Information);
        // The caller's auditEvent names the success record here as well as the error record set up
        // in failure.
        shell::write_log(conn, tr8(auditEvent), auditDetail(number), 0);
        return db::Outcome::done(tr8(kDeleted), tr8(kTitleSystemBang), platform::Icon::None).numbered(number);
    });
}

ListQuery order_list_query(const QString &currentDocKey)
{
    ListQuery q;
    // load_list_row reads these columns by position, counted from 1, so both must change together.
    q.sql = QStringLiteral("select 进货号, 供应商, 输入日期, 分公司, 进货方式, 原进货合同, 质保书号, 产品名称, 产品编码, "
                           "规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, 杂费, 估计运费, 产地, 进货员, 生产日期, "
                           "打印, 备注 from c_jh where ");
    // A key such as TK0010000000123-0 lists just that card, printed or not. The last 16 characters
    // are the number; a shorter number would leave the T in, since right returns the whole string
    // when it has fewer. Other keys list the unprinted cards.
    if (currentDocKey.startsWith(QLatin1Char('T'))) {
        q.sql += QStringLiteral("进货号=? order by 进货号");
        q.params = {currentDocKey.right(16)};
    } else {
        q.sql += QStringLiteral("打印=0 order by 进货号");
    }
    return q;
}

void open_order_list(db::Recordset &rs, db::Connection &conn, const QString &currentDocKey)
{
    // Takes its statement from the same place as order_list, so both ways of reading give the same
    // rows and columns.
    const ListQuery q = order_list_query(currentDocKey);
    rs.open(q.sql, conn, db::Recordset::Lock::ReadOnly, q.params);
}

db::QueryRows order_list(db::Connection &conn, const QString &currentDocKey)
{
    const ListQuery q = order_list_query(currentDocKey);
    return db::query_rows(conn, q.sql, q.params);
}

QString load_list_row(OrderEntry &e, const QStringList &cells)
{
    // Cell 0 is not read, since the numbering starts at 1 with 进货号. A row that is too short gives
    // empty texts instead of an access past its end.
    const auto cell = [&](int column) { return column < cells.size() ? trim_spaces(cells.at(column)) : QString(); };
    struct Into {
        int column;
        QString *box;
    } const boxes[] = {
        {2, &e.text[SupplierBox]},   {4, &e.combo[BranchCombo]},     {5, &e.combo[KindCombo]},
        {6, &e.text[ContractBox]},   {7, &e.text[CertificateBox]},   {8, &e.text[ProductNameBox]},
        {9, &e.text[ProductCodeBox]}, {10, &e.text[SpecBox]},        {11, &e.text[GradeBox]},
        {12, &e.text[ColourBox]},    {13, &e.text[ClassBox]},        {14, &e.text[QuantityBox]},
        {15, &e.text[PiecesBox]},    {16, &e.text[PriceBox]},        {17, &e.combo[UnitCombo]},
        {18, &e.text[ChargesBox]},   {19, &e.text[FreightBox]},      {20, &e.text[OriginBox]},
        {21, &e.combo[BuyerCombo]},  {24, &e.text[RemarkBox]},
    };
    // Each listed box is overwritten, also with an empty text, so nothing of an earlier row stays
    // in them. Column 23, 打印, has no box.
    for (const Into &b : boxes)
        *b.box = cell(b.column);
    // A date that cannot be read leaves the one already in e. shipDate is not in the list and
    // keeps its value as well.
    if (const QDate d = common::parse_date(cell(3)); d.isValid())
        e.entryDate = d;
    if (const QDate d = common::parse_date(cell(22)); d.isValid())
        e.productionDate = d;
    e.text[ModelBox] = QStringLiteral("-");
    // Returns the card number, which has no place in OrderEntry; modify_order and delete_order
    // take it as a separate argument.
    return cell(1);
}

void clear_after_save(OrderEntry &e)
{
    for (int box = 0; box <= 21; ++box) {
        // Boxes 3, 4, 16, 19 and 20 keep their text for the next order, and so do the dates. The
        // numbers are positions in e.text, so renumbering the boxes changes what is kept.
        const bool cleared = box <= 2 || (box >= 5 && box <= 15) || box == 17 || box == 18 || box == 21;
        if (cleared)
            e.text[box].clear();
    }
    for (QString &c : e.combo)
        c.clear();
}

void refresh_entry(OrderEntry &e, const QDate &today)
{
    for (QString &t : e.text)
        t.clear();
    for (QString &c : e.combo)
        c.clear();
    // Set after the clearing loop, which would wipe them. A \"-\" is not empty, so first_empty_box
    // takes such a box as filled.
    e.text[ModelBox] = QStringLiteral("-");
    e.text[CertificateBox] = QStringLiteral("-");
    e.text[ContractBox] = QStringLiteral("-");
    e.entryDate = e.shipDate = e.productionDate = today;
}

OrderEntry new_entry(const QDate &today)
{
    OrderEntry e;
    // Only this box starts with \"-\"; refresh_entry also puts one into the certificate and
    // contract boxes.
    e.text[ModelBox] = QStringLiteral("-");
    e.entryDate = e.shipDate = e.productionDate = today;
    return e;
}

} // namespace purchasing
