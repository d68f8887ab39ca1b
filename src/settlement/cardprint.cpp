/*
 * Reads settlement cards for printing and records that one has been printed. The printed state is
 * 作废标记 on the card row: mark_printed sets it to 5 and the two unprinted lists leave out rows
 * holding 5, so a marked card drops out of them, while find_card still finds it. The functions
 * that take a CardKind get their table and column names from tables(); print_list writes its four
 * statements out.
 */
#include "settlement/cardprint.h"

#include "settlement/texts.h"

#include "db/connection.h"
#include "shell/writes.h"

namespace settlement {

db::QueryRows print_list(db::Connection &conn, PrintList list, const QString &orgName)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when PrintList grows; the empty result at the end covers a value outside the enum.
    switch (list) {
    case PrintList::PurchaseUnprinted:
        return db::query_rows(conn, QStringLiteral("select * from cw_hsk_jh where 机构名称=? and 作废标记<>5 order by 进货核算卡号"),
                              {orgName.trimmed()});
    case PrintList::SalesUnprinted:
        return db::query_rows(conn, QStringLiteral("select 销售核算卡号,用户名称,机构名称,申请时间,销售数量,销售金额 from cw_hsk_xs "
                                                   "where 作废标记<>5 order by 销售核算卡号"));
    case PrintList::PurchaseAll:
        return db::query_rows(conn, QStringLiteral("select * from cw_hsk_jh where 机构名称=? order by 进货核算卡号"),
                              {orgName.trimmed()});
    case PrintList::SalesAll:
        return db::query_rows(conn, QStringLiteral("select * from cw_hsk_xs where 机构名称=? order by 销售核算卡号"),
                              {orgName.trimmed()});
    }
    return {};
}

db::QueryRows find_card(db::Connection &conn, CardKind kind, const QString &orgName, const QString &number)
{
    const CardTables &t = tables(kind);
    // Identifiers cannot be bound in SQL, so the names go in through arg; organisation and number
    // are bound, in the order of the question marks.
    return db::query_rows(conn,
                          QStringLiteral("select * from %1 where 机构名称=? and %2=?")
                              .arg(QString::fromUtf8(t.card), QString::fromUtf8(t.number)),
                          {orgName.trimmed(), number.trimmed()});
}

db::Outcome mark_printed(db::Connection &conn, CardKind kind, const QString &number)
{
    const CardTables &t = tables(kind);
    const shell::WriteFailure failure{.text = QString::fromUtf8(kMarkFailed), .title = QString::fromUtf8(kTitleSystem)};
    return shell::run_write(conn, failure, [&]() -> db::Outcome {
        const int marked = conn.execute(QStringLiteral("update %1 set 作废标记=5, 传送标记=0 where %2=?")
                                            .arg(QString::fromUtf8(t.card), QString::fromUtf8(t.number)),
                                        {number.trimmed()});
        // The row count doubles as the existence test: 0 means no card has this number, so no
        // select is needed first.
        if (marked != 1)
            return db::Outcome::notFound(QString::fromUtf8(kNoDocument), QString::fromUtf8(kTitleSystem));
        return db::Outcome::done(QString::fromUtf8(kMarkedPrinted), QString::fromUtf8(kTitleSystem));
    });
}

QString print_document_key(CardKind kind)
{
    return kind == CardKind::Purchase ? QStringLiteral("JHHSKH") : QStringLiteral("XSHSKH");
}

db::QueryRows sales_card_lines(db::Connection &conn, const QString &number)
{
    // 分录id settles the order of lines that share a 销售调拨单号.
    return db::query_rows(conn,
                          QStringLiteral("select 销售调拨单号,产品名称,材质,规格,颜色,实发数量,销售价格,总金额,销售调单 from c_xs "
                                         "where 销售结算=? order by 销售调拨单号, 分录id"),
                          {number.trimmed()});
}

} // namespace settlement
