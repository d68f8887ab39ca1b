/*
 * Turns database rows into the content of printed notes and settlement cards, without touching a
 * printer. Notes come out as text at tab columns, where the number of line ends decides how far
 * down the form each entry lands. Cards come out as lines at absolute heights, gathered by a
 * writer that adds each step to a running y. Both read columns through the same helpers, so null
 * values and numbers print alike. The card builders move through the line, partner and attached
 * recordsets and leave them at their end, while the note builders only read the row the caller
 * stands on.
 */
#include "output/directlayout.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/recordset.h"

#include <cmath>

namespace output {

namespace {

const QString kQuantity = QStringLiteral("##,##0.000");

// Column gaps are worked out by subtraction, so a text longer than its column asks for a negative
// count; that gives no blanks and the rest of the line moves right.
QString sp(int n)
{
    return QString(std::max(n, 0), QLatin1Char(' '));
}

// A field as printed: trimmed text, numbers plain, null empty.
QString field(const db::Recordset &rs, const QString &name)
{
    const QVariant v = rs.value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return common::plain_number(v.toDouble());
    return v.toString().trimmed();
}

QString formatted(const db::Recordset &rs, const QString &name)
{
    const QVariant v = rs.value(name);
    if (v.isNull())
        return {};
    // Values of other types go through their text and the number it begins with. A null has
    // already returned empty, so it never prints as a zero quantity.
    const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong
                        || v.typeId() == QMetaType::Int;
    return common::format_number(number ? v.toDouble() : common::leading_number(v.toString()), kQuantity);
}

// Column at a 1-based position of the table's order: its name and value.
QPair<QString, QString> column_at(const db::Recordset &rs, int position)
{
    // The position counts from 1 in the order the query returns its columns, so with "select *" a
    // changed table order changes what the cards print. A position out of range gives an empty
    // name and value.
    const QStringList names = rs.fieldNames();
    if (position < 1 || position > names.size())
        return {};
    return {names.at(position - 1), field(rs, names.at(position - 1))};
}

// The text before the first "-" when one stands after the first character.
QString before_dash(const QString &s)
{
    const qsizetype dash = s.indexOf(QLatin1Char('-'));
    // A dash at index 0 and a missing dash (-1) both leave the text whole. With several dashes the
    // first one counts: "A-B-C" gives "A".
    return dash > 0 ? s.left(dash) : s;
}

int layout_answer(const QString &answer, int last)
{
    bool ok = false;
    const double v = answer.trimmed().toDouble(&ok);
    // The answer is read as a decimal number, so "2.0" counts as 2, while "1.5", "0", text and
    // anything above `last` give 0, which the print functions take as a cancelled print. The range
    // is checked before the conversion to int.
    if (!ok || v != std::floor(v) || v < 1 || v > last)
        return 0;
    return int(v);
}

TabItem at(int tab, const QString &text, bool ends = false)
{
    return {tab, text, ends};
}

// With tab 0 this item adds nothing to the position: it closes a line still open, or makes an
// empty line when the previous one is already closed.
TabItem lineEnd()
{
    return {0, QString(), true};
}

void lineEnds(TabItems &items, int n)
{
    for (int i = 0; i < n; ++i)
        items.append(lineEnd());
}

} // namespace

// The upper limit must match the choices listed in sales_note_question, and sales_note_row must
// know each of them.
int sales_note_layout(const QString &answer)
{
    return layout_answer(answer, 3);
}

int receipt_note_layout(const QString &answer)
{
    return layout_answer(answer, 2);
}

QString sales_note_question()
{
    return QStringLiteral("共有三种打印形式，分别如下。\r\n1，全部打印。\r\n2，只打印第一联，其他不打印，请换减感纸。\r\n"
                          "3，价格，金额都不打印。\r\n\r\n请输入您的选择：(1,2,3)");
}

QString receipt_note_question()
{
    return QStringLiteral("共有两种打印形式，分别如下。\r\n1，普通打印。\r\n2，特殊打印。\r\n请输入您的选择：(1,2)");
}

QString sales_note_customer(const QString &kind, const QString &buyer)
{
    const QString k = kind.trimmed();
    // For these two kinds the buyer is appended whole to the fixed company name; for all others
    // only the part before the dash is printed.
    if (k == QStringLiteral("开平") || k == QStringLiteral("移库"))
        return QStringLiteral("xxxx物资贸易有限公司") + buyer;
    return before_dash(buyer);
}

TabItems sales_note_heading(const db::Recordset &note)
{
    TabItems items;
    lineEnds(items, 3);
    const QDate issued = common::parse_date(field(note, QStringLiteral("开单日期")));
    const QDate valid = common::parse_date(field(note, QStringLiteral("有效日期")));
    // An invalid issue date leaves year, month and day blank but keeps the other columns in place.
    // The figure after "#" is the days from issue to validity: from the 1st to the 9th of a month
    // gives "#8". If either date is invalid it is "#6".
    items << at(55, issued.isValid() ? QString::number(issued.year()) : QString())
          << at(64, issued.isValid() ? QString::number(issued.month()) : QString())
          << at(69, issued.isValid() ? QString::number(issued.day()) : QString())
          << at(80, QStringLiteral("#") + (issued.isValid() && valid.isValid() ? QString::number(issued.daysTo(valid))
                                                                              : QStringLiteral("6")))
          << at(96, field(note, QStringLiteral("销售调拨单号")), true);
    lineEnds(items, 1);
    items << at(27,
                sales_note_customer(field(note, QStringLiteral("销售类别")), field(note, QStringLiteral("购货单位"))),
                true);
    lineEnds(items, 3);
    return items;
}

TabItems sales_note_row(const db::Recordset &note, int layout)
{
    TabItems items;
    items << at(6, field(note, QStringLiteral("进货单号"))) << at(27, field(note, QStringLiteral("产品名称")))
          << at(40, field(note, QStringLiteral("规格"))) << at(58, field(note, QStringLiteral("材质")));
    const QString quantity = formatted(note, QStringLiteral("调拨数量"));
    // Layouts 1 and 2 build the same items; only 3 leaves out price and amount.
    if (layout == 3) {
        // The line stays open: the next item that lies behind it starts a new one.
        items << at(68, quantity);
        return items;
    }
    // An empty amount prints as ￥0, whereas an empty price leaves the ￥ alone.
    const QString amount = field(note, QStringLiteral("总金额"));
    items << at(68, quantity) << at(86, QStringLiteral("￥") + field(note, QStringLiteral("销售价格")))
          << at(95, QStringLiteral("￥") + (amount.isEmpty() ? QStringLiteral("0") : amount), true);
    return items;
}

TabItems sales_note_footer(const db::Recordset &note)
{
    TabItems items;
    // The first line end closes the goods line if layout 3 left it open, so two empty lines follow
    // there and three in the other layouts. The maker is read from the current row, so this must
    // run before the caller moves past the last one.
    lineEnds(items, 3);
    items << at(27, field(note, QStringLiteral("开单人员")), true);
    return items;
}

TabItems receipt_note(const db::Recordset &line, int layout, const QString &userName, const QDate &today)
{
    TabItems items;
    lineEnds(items, 1);
    items << at(99, field(line, QStringLiteral("进货号")), true);
    lineEnds(items, 1);
    items << at(21, field(line, QStringLiteral("供应商")), true) << at(21, field(line, QStringLiteral("原进货合同")), true);
    lineEnds(items, 5);
    items << at(8, field(line, QStringLiteral("产品名称")) + field(line, QStringLiteral("规格")) + sp(2)
                       + field(line, QStringLiteral("材质")));
    if (layout == 1)
        items << at(36, field(line, QStringLiteral("件数"))) << at(47, field(line, QStringLiteral("数量")));
    lineEnds(items, 6);
    items << at(44, userName.trimmed()) << at(69, QString::number(today.year()))
          << at(77, QString::number(today.month())) << at(81, QString::number(today.day()));
    lineEnds(items, 5);
    return items;
}

QStringList wrap_pieces(const QString &text, int width)
{
    QStringList pieces;
    const QString s = text.trimmed();
    // A width of 0 or less would keep the loop from ever advancing. Pieces are counted in
    // characters: 200 characters at width 88 give 88, 88 and 24. An empty text gives no piece at
    // all.
    width = std::max(width, 1);
    for (qsizetype from = 0; from < s.size(); from += width)
        pieces << s.mid(from, width);
    return pieces;
}

namespace {

// Each call first moves y down by its step and then places the line there, so a step is the
// distance from the previous line. A wrapped text moves y once, however many pieces it is cut
// into.
struct CardWriter {
    CardLines out;
    int y = 0;

    void text(int step, const QString &t)
    {
        y += step;
        out.append({CardLine::Text, y, t, 0});
    }
    void wrapped(int step, const QString &t, int width)
    {
        y += step;
        out.append({CardLine::Wrapped, y, t, width});
    }
    void rule(int step)
    {
        y += step;
        out.append({CardLine::Rule, y, {}, 0});
    }
};

QString header_entry(const db::Recordset &card, int position, bool cutAtDash)
{
    const auto [name, value] = column_at(card, position);
    return sp(2) + name + sp(2) + (cutAtDash ? before_dash(value) : value);
}

// Text followed by blanks up to a width.
QString padded(const QString &s, int width)
{
    return s + sp(width - int(s.size()));
}

} // namespace

namespace {

// The attached card's rows, the same on both cards but for step and width.
void attached_rows(CardWriter &w, db::Recordset &attached, int step, int width)
{
    // Reading starts at the current row, so the caller has to move to the first one beforehand.
    for (; !attached.eof(); attached.moveNext())
        w.wrapped(step,
                  field(attached, QStringLiteral("机构")) + sp(2) + field(attached, QStringLiteral("用户")) + sp(4)
                      + field(attached, QStringLiteral("数量差额")) + sp(4) + field(attached, QStringLiteral("金额差额"))
                      + sp(4) + field(attached, QStringLiteral("原因")) + sp(4) + field(attached, QStringLiteral("解决方式")),
                  width);
}

} // namespace

CardLines sales_card_lines(db::Recordset &card, db::Recordset &lines, db::Recordset &attached,
                           db::Recordset &partner, int attachedFlag)
{
    CardWriter w;
    w.out.append({CardLine::Heading, 0, sp(12) + QStringLiteral("【销售核算卡】"), 0});
    w.y = 400;

    if (partner.recordCount() > 0)
        partner.moveFirst();
    // The card's own header entries are printed beside the partner's data, once per partner row.
    // Without a partner the whole block is absent and the first rule moves up to 700.
    for (; !partner.eof(); partner.moveNext()) {
        // `position` is the card column on the left, `width` the place where the right half
        // starts, and `factor` the blanks one character of the left half counts for. A left half
        // of 15 characters gets 52 - 15 = 37 blanks in the first row and 62 - 30 = 32 in the
        // second.
        const struct {
            int position;
            int width;
            int factor;
            QString label;
            QString value;
        } rows[] = {
            {1, 52, 1, QStringLiteral("税号："), field(partner, QStringLiteral("税号"))},
            {2, 62, 2, QStringLiteral("地址、电话："),
             field(partner, QStringLiteral("备注")) + QLatin1Char('/') + field(partner, QStringLiteral("联系电话"))},
            {4, 62, 2, QStringLiteral("帐号："), field(partner, QStringLiteral("帐号"))},
            {6, 54, 1, QStringLiteral("开户银行："), field(partner, QStringLiteral("开户银行"))},
        };
        for (const auto &r : rows) {
            const QString l = header_entry(card, r.position, r.position == 2);
            w.text(300, l + sp(r.width - r.factor * int(l.size())) + r.label + r.value);
        }
    }

    w.rule(300);
    w.wrapped(200,
              QStringLiteral("调拨单号") + sp(11) + QStringLiteral("开单日期") + sp(4) + QStringLiteral("产品名称") + sp(6)
                  + QStringLiteral("规格") + sp(14) + QStringLiteral("材质") + sp(8) + QStringLiteral("产地") + sp(6)
                  + QStringLiteral("实发数量") + sp(2) + QStringLiteral("含税价格"),
              80);
    if (lines.recordCount() > 0)
        lines.moveFirst();
    for (; !lines.eof(); lines.moveNext()) {
        const QString name = field(lines, QStringLiteral("产品名称"));
        const QString origin = field(lines, QStringLiteral("产地")).left(4);
        const QString quantity = formatted(lines, QStringLiteral("实发数量"));
        // Name and origin count two blanks per character: a name of 3 characters gets 14 - 6 = 8
        // blanks. The origin is cut to 4 characters, so at least 2 blanks follow it.
        w.text(200, field(lines, QStringLiteral("销售调单")) + sp(3)
                        + padded(field(lines, QStringLiteral("开单日期")), 12) + name + sp(14 - 2 * int(name.size()))
                        + padded(field(lines, QStringLiteral("规格")), 18)
                        + padded(field(lines, QStringLiteral("材质")), 12) + origin + sp(10 - 2 * int(origin.size()))
                        + padded(quantity, 10) + field(lines, QStringLiteral("销售价格")));
    }
    w.rule(300);
    // The totals are the card's stored values, not sums of the rows printed above.
    w.wrapped(300,
              QStringLiteral("合计数量：") + sp(2) + formatted(card, QStringLiteral("销售数量")) + sp(2)
                  + QStringLiteral("合计金额：") + formatted(card, QStringLiteral("销售金额")),
              88);

    // With any other flag the attached recordset is not touched, because the callers leave it
    // unopened then.
    if (attachedFlag == 1) {
        w.y += 300;
        for (int position = 9; position <= 12; ++position)
            w.text(300, header_entry(card, position, false));
        w.rule(300);
        if (attached.recordCount() > 0)
            attached.moveFirst();
        w.wrapped(200,
                  QStringLiteral("机构") + sp(8) + QStringLiteral("用户") + sp(24) + QStringLiteral("数量差额") + sp(4)
                      + QStringLiteral("金额差额") + sp(4) + QStringLiteral("原因") + sp(4) + QStringLiteral("解决方式"),
                  88);
        attached_rows(w, attached, 200, 88);
        w.rule(800);
        w.wrapped(200,
                  QStringLiteral("备注：") + sp(30) + QStringLiteral("合计数量：") + sp(2)
                      + field(card, QStringLiteral("附卡数量")) + sp(2) + QStringLiteral("合计金额：")
                      + field(card, QStringLiteral("附卡金额")),
                  80);
    }
    // The signatures stand 800 below whatever came last, with or without the attached card.
    w.wrapped(800, QStringLiteral("总经理：") + sp(22) + QStringLiteral("部门经理：") + sp(22) + QStringLiteral("经办人："),
              88);
    return w.out;
}

CardLines purchase_card_lines(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, int attachedFlag)
{
    CardWriter w;
    w.out.append({CardLine::Heading, 0, sp(12) + QStringLiteral("Sendrel物资贸易有限公司【进货核算卡】"), 0});
    w.y = 400;
    // These lines land at 600, 800, 1000 and 1200, the rule at 1500, the column headings at 1800
    // and the first goods row at 2000. Values are printed whole here, with no cut at a dash.
    for (int position : {1, 2, 4, 5})
        w.wrapped(200, header_entry(card, position, false), 70);

    w.rule(300);
    w.wrapped(300,
              QStringLiteral("入库单号") + sp(9) + QStringLiteral("发票号") + sp(10) + QStringLiteral("产品名称") + sp(4)
                  + QStringLiteral("规格") + sp(10) + QStringLiteral("材质") + sp(6) + QStringLiteral("产地") + sp(4)
                  + QStringLiteral("结算数量") + sp(4) + QStringLiteral("发票价格"),
              80);
    if (lines.recordCount() > 0)
        lines.moveFirst();
    for (; !lines.eof(); lines.moveNext()) {
        const QString name = field(lines, QStringLiteral("产品名称"));
        const QString origin = field(lines, QStringLiteral("产地")).left(4);
        // The invoice number is cut to 12 characters in a column of 16, so at least 4 blanks
        // follow it. A name of 6 characters or more, or an origin of 4, fills its column and the
        // next entry follows directly.
        w.wrapped(200,
                  field(lines, QStringLiteral("入库单号")) + sp(2)
                      + padded(field(lines, QStringLiteral("发票号")).left(12), 16) + name
                      + sp(12 - 2 * int(name.size())) + padded(field(lines, QStringLiteral("规格")), 14)
                      + padded(field(lines, QStringLiteral("材质")), 10) + origin + sp(8 - 2 * int(origin.size()))
                      + padded(formatted(lines, QStringLiteral("结算数量")), 12)
                      + formatted(lines, QStringLiteral("发票价格")),
                  100);
    }
    w.rule(300);
    w.wrapped(200,
              QStringLiteral("合计数量：") + sp(2) + formatted(card, QStringLiteral("核算数量")) + sp(2)
                  + QStringLiteral("合计金额：") + formatted(card, QStringLiteral("核算金额")),
              80);

    if (attachedFlag == 1) {
        w.y += 300;
        for (int position = 9; position <= 12; ++position)
            w.wrapped(300, header_entry(card, position, false), 80);
        w.rule(300);
        if (attached.recordCount() > 0)
            attached.moveFirst();
        w.wrapped(300,
                  QStringLiteral("机构") + sp(10) + QStringLiteral("用户") + sp(18) + QStringLiteral("数量差额") + sp(4)
                      + QStringLiteral("金额差额") + sp(4) + QStringLiteral("原因") + sp(4) + QStringLiteral("解决方式"),
                  80);
        attached_rows(w, attached, 300, 80);
        w.rule(300);
        w.wrapped(200,
                  QStringLiteral("合计数量：") + sp(2) + field(card, QStringLiteral("附卡数量")) + sp(2)
                      + QStringLiteral("合计金额：") + field(card, QStringLiteral("附卡金额")),
                  80);
    }
    w.wrapped(800, QStringLiteral("总经理：") + sp(22) + QStringLiteral("部门经理：") + sp(22) + QStringLiteral("经办人："),
              88);
    return w.out;
}

} // namespace output
