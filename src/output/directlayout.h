#pragma once
// What the direct prints put on paper, worked out apart from the printer:
// the notes as items at tab columns of successive lines, the settlement cards
// as lines at twip heights. The printing itself lives with the forms.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace db {
class Recordset;
}

namespace output {

// The queries the print forms open the documents with (values bound).
inline constexpr const char *kSalesNoteSql = "select * from c_xs where 销售调拨单号=?";
inline constexpr const char *kReceiptNoteSql = "select * from c_jh where 进货号=?";
inline constexpr const char *kSalesCardSql = "select * from cw_hsk_xs where 销售核算卡号=?";
inline constexpr const char *kSalesCardLinesSql = "select * from c_xs where 销售结算=?";
inline constexpr const char *kSalesCardAttachedSql = "select * from cw_hsk_f where 附卡号=? and 性质='销售'";
inline constexpr const char *kSalesCardPartnerSql = "select * from t_yhda where 用户名称=? and 性质='外'";
inline constexpr const char *kPurchaseCardSql = "select * from cw_hsk_jh where 进货核算卡号=?";
inline constexpr const char *kPurchaseCardLinesSql =
    "select * from jh_js, rkd where jh_js.入库单号=rkd.入库单号 and jh_js.进货结算=?";
inline constexpr const char *kPurchaseCardAttachedSql = "select * from cw_hsk_f where 附卡号=? and 性质='进货'";

// One item of a printed line: the text at tab column `tab` (1 = the left
// edge; 0 = no tab, straight after what stands before). A tab the line has
// already passed goes to that column of the next line. `endsLine` moves to
// the next line after the text; an empty item that ends its line is an
// empty line.
struct TabItem {
    int tab = 0;
    QString text;
    bool endsLine = false;
    bool operator==(const TabItem &) const = default;
};
using TabItems = QVector<TabItem>;

// The layout answered in the sales note's input box: 1, 2 or 3, else 0.
int sales_note_layout(const QString &answer);
int receipt_note_layout(const QString &answer);
QString sales_note_question();
QString receipt_note_question();

// Lines 1 to 9 of a sales note from the current row.
TabItems sales_note_heading(const db::Recordset &note);
// The current row's goods line in the given layout.
TabItems sales_note_row(const db::Recordset &note, int layout);
// After the last row: three line ends and the maker.
TabItems sales_note_footer(const db::Recordset &note);
// The customer the note is addressed to.
QString sales_note_customer(const QString &kind, const QString &buyer);

// A purchase line (order or receipt) from the current row.
TabItems receipt_note(const db::Recordset &line, int layout, const QString &userName, const QDate &today);

// A settlement card as lines on one page, y in twips from the top.
struct CardLine {
    enum Kind {
        Heading, // font "黑体" 16
        Text,    // font "宋体" 8, printed as it stands
        Wrapped, // font "宋体" 8, trimmed and cut into pieces of `width` characters, 400 twips apart
        Rule,    // a line from x 0 to x 10000
    };
    Kind kind = Text;
    int y = 0;
    QString text;
    int width = 0;
    bool operator==(const CardLine &) const = default;
};
using CardLines = QVector<CardLine>;

// The pieces a wrapped line prints, one per line.
QStringList wrap_pieces(const QString &text, int width);

// The cards from their recordsets: the card positioned on its row, its
// lines, the attached card's lines (read only when attachedFlag is 1) and,
// for a sales card, the partner rows. Rows are read from the first.
CardLines sales_card_lines(db::Recordset &card, db::Recordset &lines, db::Recordset &attached,
                           db::Recordset &partner, int attachedFlag);
CardLines purchase_card_lines(db::Recordset &card, db::Recordset &lines, db::Recordset &attached, int attachedFlag);

} // namespace output
