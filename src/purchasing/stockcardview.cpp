/*
 * Reads one card from c_jh and its sales lines from c_xs into a StockCardNote, writing nothing.
 */
#include "purchasing/stockcardview.h"

#include "db/connection.h"
#include "db/recordset.h"

namespace purchasing {

StockCardNote stock_card_note(db::Connection &conn, const QString &number)
{
    StockCardNote note;
    db::Recordset rs;
    rs.open(QStringLiteral("select * from c_jh where 进货号=?"), conn, db::Recordset::Lock::ReadOnly, {number});
    const auto t = [&](const char *column) { return rs.text(QString::fromUtf8(column)).trimmed(); };
    // The header comes from the first row without moving on, so the loop below still starts at
    // that row.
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
    // These names are both the headings and the fields read below; they are set even when no card
    // is found.
    note.lines.columns = {QStringLiteral("产品名称"), QStringLiteral("规格"), QStringLiteral("数量"),
                          QStringLiteral("入库数量"), QStringLiteral("估计进价"), QStringLiteral("入库金额")};
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList line;
        for (const QString &column : std::as_const(note.lines.columns))
            line << rs.value(column);
        note.lines.rows << line;
    }
    rs.close();
    // Runs whether or not the card was found, so sales lines left under a missing card still show.
    note.sales = db::query_rows(
        conn, QStringLiteral("select 报表日期,销售调单,购货单位,调拨数量,实发数量,成本金额 from c_xs where 进货单号=?"),
        {number});
    return note;
}

} // namespace purchasing
