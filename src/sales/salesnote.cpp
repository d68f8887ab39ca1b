/*
 * Backs the sales note window: it fills the pick lists, totals and checks what is typed, and
 * saves, reloads and modifies notes as rows of c_xs, one row per line with the header repeated on
 * each. A save checks every line first, then in one transaction numbers the note, inserts its
 * lines, moves the stock cards, ties the pieces and fills the delivery columns, in that order,
 * because the later statements read the rows written by the earlier ones. A reloaded note carries
 * each line's stored key in LineKeyCol, and the modification uses that key to find the row again.
 * Organisation and user come from the shared login in shell::app().
 */
#include "sales/salesnote.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "common/storable.h"
#include "db/connection.h"
#include "db/like.h"
#include "db/recordset.h"
#include "masterdata/pieceweights.h"
#include "platform/settings.h"
#include "sales/saleslines.h"
#include "purchasing/documentprint.h"
#include "purchasing/picklists.h"
#include "purchasing/texts.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/lookups.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sales {

using purchasing::trim_spaces;

namespace {

QVariant dateValue(const QDate &d)
{
    // An unset date is stored as null, not as an empty text.
    return d.isValid() ? QVariant(common::iso_date(d)) : QVariant();
}

// The columns of a new line, in the order lineValues gives them.
constexpr const char kLineInsert[] =
    "insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 购货单位编码, 销售类别, 开单日期, 有效日期, "
    "开单人员, 业务员, 付款方式, 进货单号, 产品名称, 产品编码, 规格, 材质, 颜色, 调拨数量, 销售价格, 总金额, 产地, "
    "仓库, 计重单位, 运费, 吊费, 备注, 型号) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?)";

QVariantList lineValues(const QString &number, int lineNo, const NoteHeader &h, const NoteLine &l)
{
    const shell::LoginContext &login = shell::app().login;
    const auto text = [&](LineColumn c) { return trim_spaces(l.cell[c]); };
    const auto value = [&](LineColumn c) { return common::leading_number(l.cell[c]); };
    // The amount is worked out in Money, as note_totals does it, and becomes a double only when it
    // is bound.
    const common::Money amount = common::Money::fromText(l.cell[QuantityCol]).mul(common::Money::fromText(l.cell[PriceCol]));
    return {
        number,
        lineNo,
        QString(number + QLatin1Char('-') + QString::number(lineNo)),
        login.orgName,
        trim_spaces(h.customer),
        trim_spaces(h.customerCode),
        trim_spaces(h.category),
        dateValue(h.noteDate),
        dateValue(h.validDate),
        login.userName,
        trim_spaces(h.salesperson),
        trim_spaces(h.payment),
        text(CardCol),
        text(NameCol),
        text(CodeCol),
        text(SpecCol),
        text(GradeCol),
        text(ColourCol),
        common::typed_quantity(l.cell[QuantityCol]),
        value(PriceCol),
        amount.toDouble(),
        text(OriginCol),
        text(WarehouseCol),
        text(UnitCol),
        value(FreightCol),
        value(CraneCol),
        text(RemarkCol),
        h.noInvoice ? QVariant(QStringLiteral("不开票")) : QVariant(),
    };
}

// The first number of the line that a box could not store, as the refusal says it.
QString out_of_range_line(int lineNo, const NoteLine &l)
{
    // Numbers are read by the same leading-number rule that lineValues uses for price, freight and
    // crane fee, so the check sees what would be stored.
    const auto value = [&](LineColumn c) { return common::leading_number(l.cell[c]); };
    const QString at = QStringLiteral("第%1行").arg(lineNo);
    // Each label joins the line number to the grid heading, as in 第2行价格, so the user can find the
    // box. The product is checked as well, because a quantity and a price that each fit can still
    // give an amount that does not. An empty result means the line may be stored.
    return common::out_of_range_text({
        {at + kLineHeadings.at(QuantityCol), value(QuantityCol)},
        {at + kLineHeadings.at(PriceCol), value(PriceCol)},
        {at + QStringLiteral("总金额"), value(QuantityCol) * value(PriceCol)},
        {at + kLineHeadings.at(FreightCol), value(FreightCol)},
        {at + kLineHeadings.at(CraneCol), value(CraneCol)},
    });
}

// What the delivery note prints before delivery: the weights of the pieces
// tied to the note under 件重, and each card's piece count on its first line.
// The pieces are reached through the note's cards, whose index serves.
void write_delivery_columns(db::Connection &conn, const QString &number)
{
    // Runs after the pieces are tied, since it finds them by the note number in jzb. Ordering by
    // ID keeps the printed weights in a fixed sequence.
    const db::QueryRows weights = db::query_rows(
        conn,
        QStringLiteral("select 件重 from jzb where 调拨单号=? and 入库单号 in "
                       "(select 进货单号 from c_xs where 销售调拨单号=?) order by ID"),
        {number, number});
    const QString text = purchasing::piece_weight_text(weights);
    // The same text goes on every line of the note; with no weights the column is set to null.
    conn.execute(QStringLiteral("update c_xs set 执行部门=? where 销售调拨单号=?"),
                 {text.isEmpty() ? QVariant() : QVariant(text), number});
    conn.execute(QStringLiteral(
                     "update c_xs set 调拨件数=(select count(*) from jzb where jzb.调拨单号=c_xs.销售调拨单号 "
                     "and jzb.入库单号=c_xs.进货单号) where 销售调拨单号=? and 分录id=(select min(x.分录id) from c_xs x "
                     "where x.销售调拨单号=c_xs.销售调拨单号 and x.进货单号=c_xs.进货单号) and exists(select 1 from jzb "
                     "where jzb.调拨单号=c_xs.销售调拨单号 and jzb.入库单号=c_xs.进货单号)"),
                 {number});
}

} // namespace

QStringList customer_entries(db::Connection &conn, const QString &typed)
{
    return shell::lookup::entries(shell::lookup::counterparties(conn, trim_spaces(typed), QStringLiteral("外"),
                                                                shell::lookup::Match::Anywhere));
}

QStringList product_entries(db::Connection &conn, const QString &typed)
{
    QVector<shell::lookup::Product> found =
        shell::lookup::products(conn, trim_spaces(typed), shell::lookup::Match::Anywhere);
    // The stable sort keeps products with equal codes in the order the lookup returned them.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.code < b.code; });
    return shell::lookup::entries(found);
}

CustomerPick customer_from_entry(const QString &entry)
{
    const QString e = trim_spaces(entry);
    // QString::right returns the whole text when it is shorter than ten characters, so the code is
    // only meaningful for entries in the list's own name.code form.
    return {purchasing::supplier_from_entry(e), e.right(10)};
}

QStringList salesperson_names(db::Connection &conn)
{
    QStringList names = shell::lookup::staff_names(conn);
    // Removing duplicates keeps the first occurrence of each name, so the order of the staff list
    // survives.
    names.removeDuplicates();
    return names;
}

db::QueryRows card_list(db::Connection &conn, const QString &productText, const QString &specText)
{
    // The selected columns come from kCardListColumns, so that list alone decides what the grid
    // receives and in which order.
    QString sql = QStringLiteral("select ") + kCardListColumns.join(QStringLiteral(", "))
                  + QStringLiteral(" from c_jh where 标记=0 and 产品名称=? and 销售限价>0 ");
    QVariantList params{trim_spaces(productText)};
    // The condition and its parameter are added together, which keeps the placeholders and params
    // in step.
    if (!specText.isEmpty()) {
        // The escape clause belongs to the pattern db::like_prefix builds; the two have to be used
        // together for wildcard characters in the typed text to be matched literally.
        sql += QStringLiteral("and 规格 like ?") + QLatin1String(db::kLikeEscape) + QLatin1Char(' ');
        params << db::like_prefix(trim_spaces(specText));
    }
    sql += QStringLiteral("order by 规格, 材质, 入库日期, 进货号");
    return db::query_rows(conn, sql, params);
}

QStringList unsold_pieces(db::Connection &conn, const QString &cardText)
{
    QStringList items;
    for (const masterdata::PieceRow &p : masterdata::load_pieces(conn, cardText).pieces) {
        // The item text is the only link back to the piece: 57>2.35 is split again by piece_id
        // into 57 and by piece_weight into 2.35. Changing the separator here means changing it in
        // both.
        if (trim_spaces(p.salesNo).isEmpty())
            items << QString::number(p.id) + QLatin1Char('>') + common::plain_number(p.weight);
    }
    return items;
}

QString piece_id(const QString &item)
{
    // An item without a separator comes back whole.
    return item.section(QLatin1Char('>'), 0, 0);
}

common::Money piece_weight(const QString &item)
{
    const qsizetype at = item.indexOf(QLatin1Char('>'));
    // Without a separator there is no weight to read, and a default Money is returned.
    return at < 0 ? common::Money() : common::Money::fromText(QStringView(item).mid(at + 1));
}

NoteTotals note_totals(const QVector<std::pair<QString, QString>> &quantityAndPrice)
{
    NoteTotals t;
    for (const auto &[quantity, price] : quantityAndPrice) {
        // Works line by line: quantities 2 and 1.5 at prices 3500 and 4000 give a total quantity
        // of 3.5 and an amount of 7000 + 6000 = 13000.
        const std::optional<common::Money> q = common::storable_amount(quantity);
        const std::optional<common::Money> p = common::storable_amount(price);
        const std::optional<common::Money> amount =
            q && p ? common::storable_product(q->toDouble(), p->toDouble()) : std::nullopt;
        // One line that cannot be stored discards the sums gathered so far, so the caller sees
        // tooBig with blank totals and not a partial sum.
        if (!amount)
            return NoteTotals{{}, {}, true};
        t.quantity += *q;
        t.amount += q->mul(*p);
    }
    return t;
}

bool price_below_limit(const QString &priceText, double limit)
{
    const std::optional<common::Money> price = common::storable_amount(priceText);
    if (!price)
        return false; // not a price a line can hold: the cell refuses it as such
    // Both sides are compared as Money where the limit allows it, so a price equal to the limit
    // passes.
    if (const std::optional<common::Money> bound = common::storable_amount(limit))
        return *price < *bound;
    return price->toDouble() < limit; // a stored limit beyond the range (NaN is never undercut)
}

bool override_code_matches(const QString &typed)
{
    return shell::access_code_matches(QString::fromLatin1(shell::kPriceOverrideCode), typed);
}

namespace {

// The header's typed texts that go into indexed columns.
QString too_long_header(const NoteHeader &h)
{
    // An empty result means the text fits; saving and modifying both go on only then.
    return common::too_long_text({{QStringLiteral("用户名称"), h.customer}});
}

} // namespace

db::Outcome save_sales_note(db::Connection &conn, const SalesNote &note)
{
    const NoteHeader &h = note.header;
    // The refusals up to the transaction leave the database untouched: no note number is drawn and
    // no error record is written here.
    if (h.customer.isEmpty() || h.payment.isEmpty() || h.salesperson.isEmpty() || h.category.isEmpty()
        || note.lines.isEmpty())
        return db::Outcome::refused({});
    for (int i = 0; i < note.lines.size(); ++i) {
        if (const QString bad = out_of_range_line(i + 1, note.lines.at(i)); !bad.isEmpty())
            return shell::unstorable(bad);
    }
    if (const QString bad = too_long_header(h); !bad.isEmpty())
        return shell::unstorable(bad);

    const shell::LoginContext &login = shell::app().login;
    const shell::WriteFailure failure{u(kNoteSaveFailed), u(kTitlePrompt), platform::Icon::Information,
                                      u(kLogNoteSaveError), QStringLiteral("%1")};
    const db::Outcome r = shell::run_write(conn, failure, [&] {
        // The number is drawn inside the transaction, on the same connection, so that a failed
        // save takes the counter step back with it.
        const QString number = QLatin1Char('X') + login.orgCode + shell::next_sales_note_no(login.orgCode, conn).trimmed();
        const QString insert = QString::fromUtf8(kLineInsert);
        for (int i = 0; i < note.lines.size(); ++i) {
            const NoteLine &line = note.lines.at(i);
            // Line numbers start at 1 and follow the order on screen; the same i + 1 appears in
            // the message about a missing card.
            conn.execute(insert, lineValues(number, i + 1, h, line));
            // The card number is trimmed just as lineValues trims it for 进货单号, so the card moved
            // is the one the row names. The quantity below likewise goes through typed_quantity in
            // both places, which keeps the stock movement equal to the stored 调拨数量.
            const QString card = trim_spaces(line.cell[CardCol]);
            if (!move_card(conn, card, common::Money::fromDouble(common::typed_quantity(line.cell[QuantityCol])),
                           std::nullopt, true))
                return db::Outcome::notFound(u(kNoteCardMissing).arg(i + 1).arg(card), u(kTitlePrompt));
        }
        // Only a piece of a card this note draws on, and not yet taken by
        // another note, is tied to it.
        for (const QString &id : note.pieceIds) {
            // An identifier that is not a 32-bit integer is passed over without failing the save.
            // The subquery reads the lines inserted above, so this loop cannot run before them. A
            // piece that matches no condition simply updates no row.
            if (const std::optional<qint32> key = common::integer_key(id))
                conn.execute(QStringLiteral("update jzb set 调拨单号=? where ID=? and (调拨单号 is null or 调拨单号='') "
                                            "and 入库单号 in (select 进货单号 from c_xs where 销售调拨单号=?)"),
                             {number, *key, number});
        }
        // Has to follow both loops, as it reads the tied pieces and writes to the inserted lines.
        write_delivery_columns(conn, number);
        shell::write_log(conn, u(kLogNoteSave), login.userName + QLatin1Char('/') + number, 0);
        return db::Outcome::done(u(kNoteSaved).arg(number), u(kTitleSystem)).numbered(number);
    });
    // A line whose card is not there is a failed save: it is recorded like one.
    if (r.kind == db::Outcome::Kind::NotFound)
        shell::record_failure(conn, u(kLogNoteSaveError), r.text);
    return r;
}

} // namespace sales

namespace sales {

namespace {

// The line columns a loaded note shows, from the card cell on.
struct LoadedColumn {
    // Where the value goes in NoteLine::cell.
    LineColumn cell;
    // Column name in the query result, as UTF-8 text that u() converts.
    const char *column;
    // True for cells formatted with plain_number, where a null shows as blank and a stored 0 still
    // shows as a number.
    bool number;
};
// MarkCol is absent because nothing is stored for it, so it stays empty after loading. LineKeyCol
// must stay in the table: modify_note finds the stored row by it.
constexpr LoadedColumn kLoadedColumns[] = {
    {CardCol, "进货单号", false}, {NameCol, "产品名称", false},   {CodeCol, "产品编码", false},
    {SpecCol, "规格", false},     {GradeCol, "材质", false},     {ColourCol, "颜色", false},
    {QuantityCol, "调拨数量", true}, {PriceCol, "销售价格", true}, {OriginCol, "产地", false},
    {WarehouseCol, "仓库", false}, {UnitCol, "计重单位", false},  {FreightCol, "运费", true},
    {CraneCol, "吊费", true},     {RemarkCol, "备注", false},    {LineKeyCol, "销售调单", false},
};

} // namespace

LoadedNote load_note(db::Connection &conn, const QString &numberText)
{
    LoadedNote out;
    const QString number = trim_spaces(numberText);
    if (number.isEmpty())
        return out;
    db::Recordset rs;
    // The left join keeps a line whose stock card no longer exists; an inner join would drop it
    // from the note.
    rs.open(QStringLiteral("select c_xs.*, c_jh.销售限价 from c_xs left join c_jh on c_jh.进货号=c_xs.进货单号 "
                           "where c_xs.销售调拨单号=? order by c_xs.分录id"),
            conn, db::Recordset::Lock::ReadOnly, {number});
    for (; !rs.eof(); rs.moveNext()) {
        NoteLine line;
        for (const LoadedColumn &c : kLoadedColumns) {
            const QString name = u(c.column);
            const QVariant v = rs.value(name);
            line.cell[c.cell] = !c.number ? trim_spaces(rs.text(name))
                                : v.isNull() ? QString()
                                             : common::plain_number(v.toDouble());
        }
        out.note.lines.append(line);
        // Appended once per line, so limits and lines share the same index.
        out.limits.append(rs.number(QStringLiteral("销售限价")));
        // The header is repeated on each row, and each pass overwrites the previous one.
        NoteHeader &h = out.note.header;
        h.customer = trim_spaces(rs.text(QStringLiteral("购货单位")));
        h.customerCode = trim_spaces(rs.text(QStringLiteral("购货单位编码")));
        h.category = trim_spaces(rs.text(QStringLiteral("销售类别")));
        h.salesperson = trim_spaces(rs.text(QStringLiteral("业务员")));
        h.payment = trim_spaces(rs.text(QStringLiteral("付款方式")));
        h.noteDate = common::parse_date(rs.text(QStringLiteral("开单日期")));
        h.validDate = common::parse_date(rs.text(QStringLiteral("有效日期")));
        h.noInvoice = trim_spaces(rs.text(QStringLiteral("型号"))) == QStringLiteral("不开票");
    }
    rs.close();
    return out;
}

ModifyResult modify_note(db::Connection &conn, const QString &numberText, const SalesNote &note)
{
    const NoteHeader &h = note.header;
    if (h.customer.isEmpty() || h.payment.isEmpty() || h.salesperson.isEmpty() || h.category.isEmpty()
        || note.lines.isEmpty())
        return {db::Outcome::refused({}), {}};
    // Checks the numbers as typed before a transaction is opened. The amount is checked again
    // below, against the stored quantity.
    for (int i = 0; i < note.lines.size(); ++i) {
        if (const QString bad = out_of_range_line(i + 1, note.lines.at(i)); !bad.isEmpty())
            return {shell::unstorable(bad), {}};
    }
    if (const QString bad = too_long_header(h); !bad.isEmpty())
        return {shell::unstorable(bad), {}};
    const QString number = trim_spaces(numberText);
    const shell::LoginContext &login = shell::app().login;
    const shell::WriteFailure failure{u(kNoteModifyFailed), u(kTitleSystemBang), platform::Icon::Information,
                                      u(kLogNoteModify)};
    // Declared outside the lambda so that the costing result outlives the transaction and can be
    // returned with the outcome. It stays at its default when a line is turned down.
    purchasing::CostRun cost;
    db::Outcome outcome = shell::run_write(conn, failure, [&] {
        for (int i = 0; i < note.lines.size(); ++i) {
            const NoteLine &l = note.lines.at(i);
            const QString key = trim_spaces(l.cell[LineKeyCol]);
            // Key and note number must both match, so a line key from another note finds nothing
            // here.
            const QVector<StoredLine> found = lock_lines(conn, QStringLiteral("销售调单=? and 销售调拨单号=?"), {key, number});
            if (found.size() != 1)
                return db::Outcome::notFound(u(kModifyLineGone).arg(i + 1).arg(key, number), u(kTitlePrompt));
            const StoredLine &stored = found.first();
            // Any line turned down ends the whole modification, including updates already made for
            // the lines before it.
            if (stored.settled || stored.invoiced)
                return db::Outcome::refused(u(kModifySettled).arg(i + 1).arg(key), u(kTitlePrompt));
            const double price = common::leading_number(l.cell[PriceCol]);
            // The typed quantity is ignored. With 10 on the note, 9.8 delivered and a price of
            // 4000, the amount becomes 39200; before delivery it would be 40000.
            const QVariant quantity = stored.delivered.isNull() ? stored.quantity : stored.delivered;
            const std::optional<common::Money> product = common::storable_product(price, quantity.toDouble());
            // A stored quantity beyond the range makes the amount too big whatever the price.
            if (const QString bad = common::out_of_range_text(
                    {{QStringLiteral("第%1行").arg(i + 1) + kLineHeadings.at(PriceCol), price},
                     {QStringLiteral("第%1行总金额").arg(i + 1), product ? product->toDouble() : common::kStorableBound}});
                !bad.isEmpty())
                return shell::unstorable(bad);
            // The product has a value here, because a missing one was reported above as
            // kStorableBound and refused.
            const double amount = product->toDouble();
            // Quantity, card, product name and code, origin, warehouse and unit are not in the
            // update, so edits to those cells are not stored.
            conn.execute(QStringLiteral("update c_xs set 购货单位=?, 购货单位编码=?, 销售类别=?, 付款方式=?, 业务员=?, "
                                        "开单日期=?, 有效日期=?, 规格=?, 材质=?, 颜色=?, 销售价格=?, 总金额=?, 运费=?, "
                                        "吊费=?, 备注=?, 型号=? where 销售调单=?"),
                         {trim_spaces(h.customer), trim_spaces(h.customerCode), trim_spaces(h.category),
                          trim_spaces(h.payment), trim_spaces(h.salesperson), dateValue(h.noteDate),
                          dateValue(h.validDate), trim_spaces(l.cell[SpecCol]), trim_spaces(l.cell[GradeCol]),
                          trim_spaces(l.cell[ColourCol]), price, amount, common::leading_number(l.cell[FreightCol]),
                          common::leading_number(l.cell[CraneCol]), trim_spaces(l.cell[RemarkCol]),
                          h.noInvoice ? QVariant(QStringLiteral("不开票")) : QVariant(), stored.key});
        }
        // Runs once, after all lines have their new amounts, and inside the transaction so that
        // prices and costs change together.
        cost = purchasing::cbcl(conn, QStringLiteral("销售调拨单号=?"), {number});
        shell::write_log(conn, u(kLogNoteModify), login.userName + QLatin1Char('/') + number, 0);
        return db::Outcome::done(u(kNoteModified), u(kTitleSystemBang));
    });
    return {std::move(outcome), std::move(cost)};
}

} // namespace sales
