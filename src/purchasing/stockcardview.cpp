#include "purchasing/stockcardview.h"

#include "common/money.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "common/numbers.h"

namespace purchasing {

namespace {
// A cell's text: numbers plain, null empty.
QString cellText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return common::plain_number(v.toDouble());
    return v.toString();
}
} // namespace

StockCardNote stock_card_note(db::Connection &conn, const QString &number)
{
    StockCardNote note;
    db::Recordset rs;
    rs.open(QStringLiteral("select * from c_jh where 进货号=?"), conn, db::Recordset::Lock::ReadOnly, {number});
    const auto t = [&](const char *column) { return rs.text(QString::fromUtf8(column)).trimmed(); };
    if (!rs.eof()) {
        note.found = true;
        note.supplier = t("供应商");
        note.contract = t("原进货合同");
        note.certificate = t("质保书号");
        note.kind = t("进货方式");
        note.place = t("库位编号");
        note.receiptDate = t("入库日期");
        note.buyer = t("进货员");
        note.keeper = t("入库员");
    }
    for (; !rs.eof(); rs.moveNext()) {
        QStringList line;
        for (const char *column : {"产品名称", "规格", "数量", "入库数量", "估计进价", "入库金额"})
            line << cellText(rs.value(QString::fromUtf8(column)));
        note.lines << line;
    }
    rs.close();
    note.sales = masterdata::query_rows(
        conn, QStringLiteral("select 报表日期,销售调单,购货单位,调拨数量,实发数量,成本金额 from c_xs where 进货单号=?"),
        {number});
    return note;
}

QStringList column_sums(const QVector<QStringList> &rows, const QList<int> &columns)
{
    QStringList out;
    for (int c : columns) {
        common::Money sum;
        for (const QStringList &row : rows)
            sum += common::Money::fromText(c < row.size() ? QStringView(row.at(c)) : QStringView());
        out << sum.toPlainText();
    }
    return out;
}

} // namespace purchasing
