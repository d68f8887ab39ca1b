#pragma once
// Sales notes (window c_xs): a header naming the customer, category,
// payment method, salesperson and dates, and lines that each draw a quantity
// from one priced stock card. The save numbers the note and writes its lines,
// the card movements, the piece ties and the audit record in one
// transaction. Overselling, a balance below zero and two lines on the same
// card are all accepted: the sales desk may sell goods before they are received.
#include "common/money.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "purchasing/costassignment.h"
#include "sales/texts.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace db {
class Connection;
}

namespace sales {

inline constexpr const char *kNoteCaption = "销售单";
inline constexpr const char *kRightCardQuery = "1005A";
inline constexpr const char *kRightNoteSave = "1005C";
inline constexpr const char *kRightNoteModify = "1005D";

// Messages; %1 is the note number, the line number or the card number.
inline constexpr const char *kNoteSaved = "出库单 %1 已保存!";
inline constexpr const char *kNoteSaveFailed = "出库单没有能够保存，请重做！";
inline constexpr const char *kNoteCardMissing = "第%1行的库卡 %2 不存在，出库单没有保存！";
inline constexpr const char *kBelowLimit = "价格不能小于销售限价！";
inline constexpr const char *kOverridePrompt = "输入密码：";
inline constexpr const char *kOverrideTitle = "请输入主管口令";
inline constexpr const char *kNoteModified = "修改完成！";
inline constexpr const char *kNoteModifyFailed = "销售单没有能够修改，请重做！";
inline constexpr const char *kModifyLineGone = "第%1行 %2 不在销售单 %3 上，没有修改！";
inline constexpr const char *kModifySettled = "第%1行 %2 已结算或已开票，不能修改！";

// Audit events.
inline constexpr const char *kLogNoteSave = "销售单录入";
inline constexpr const char *kLogNoteSaveError = "销售单录入错误";
inline constexpr const char *kLogNoteModify = "销售单修改";

inline const QStringList kSalesCategories = {QStringLiteral("合同"), QStringLiteral("零售"), QStringLiteral("退库")};
inline const QStringList kPaymentMethods = {
    QStringLiteral("本票"), QStringLiteral("汇票"),     QStringLiteral("银行承兑汇票"),
    QStringLiteral("同城支票"), QStringLiteral("现金"), QStringLiteral("贴息"),
    QStringLiteral("代记凭证"), QStringLiteral("电汇"), QStringLiteral("往来结算"),
};

// Columns of the line grid m1 (column 0 is the fixed column).
enum LineColumn {
    MarkCol = 1,       // 选择
    CardCol = 2,       // 库卡号 -> 进货单号
    NameCol = 3,       // 产品名称
    CodeCol = 4,       // 产品编码
    SpecCol = 5,       // 规格型号 -> 规格
    GradeCol = 6,      // 材质
    ColourCol = 7,     // 颜色
    QuantityCol = 8,   // 销售数 -> 调拨数量
    PriceCol = 9,      // 价格 -> 销售价格
    OriginCol = 10,    // 产地
    WarehouseCol = 11, // 仓库
    UnitCol = 12,      // 单位 -> 计重单位
    FreightCol = 13,   // 运费
    CraneCol = 14,     // 吊费
    RemarkCol = 15,    // 备注
    LineKeyCol = 16,   // 调拨单号, loaded notes only
};
inline constexpr int kLineColumns = 16;
inline const QStringList kLineHeadings = {
    QString(),           QStringLiteral("选择"), QStringLiteral("库卡号"), QStringLiteral("产品名称"),
    QStringLiteral("产品编码"), QStringLiteral("规格型号"), QStringLiteral("材质"), QStringLiteral("颜色"),
    QStringLiteral("销售数"), QStringLiteral("价格"), QStringLiteral("产地"), QStringLiteral("仓库"),
    QStringLiteral("单位"), QStringLiteral("运费"), QStringLiteral("吊费"), QStringLiteral("备注"),
    QStringLiteral("调拨单号"),
};

// The stock card list's columns, in grid order from column 1.
inline const QStringList kCardListColumns = {
    QStringLiteral("进货号"), QStringLiteral("产品名称"), QStringLiteral("产品编码"), QStringLiteral("规格"),
    QStringLiteral("材质"),   QStringLiteral("颜色"),     QStringLiteral("当前库存"), QStringLiteral("销售限价"),
    QStringLiteral("产地"),   QStringLiteral("仓库"),     QStringLiteral("单位"),     QStringLiteral("入库日期"),
};

// ---- lookups

// Customers (性质 "外") whose search code contains the typed text, as
// "名称.编码"; the list is shown even when empty.
QStringList customer_entries(db::Connection &conn, const QString &typed);
// Products whose search code contains the typed text, as "名称.编码", by code.
QStringList product_entries(db::Connection &conn, const QString &typed);
// A picked customer entry: the name is the entry less its last 11 characters
// (the "." and the ten-character code), the code its last 10.
struct CustomerPick {
    QString name;
    QString code;
};
CustomerPick customer_from_entry(const QString &entry);

// The salesperson list: staff names without "sys", each once.
QStringList salesperson_names(db::Connection &conn);

// Open cards (标记 0) of exactly that product name with a limit above 0,
// whose 规格 begins with the typed 规格 (all when it is empty), by
// 规格, 材质, 入库日期, then card number, so ties list alike on both
// databases. Exhausted and unreceived cards are listed too.
db::QueryRows card_list(db::Connection &conn, const QString &productText, const QString &specText);

// The unsold pieces of a card (调拨单号 null or blank): "ID>件重".
QStringList unsold_pieces(db::Connection &conn, const QString &cardText);
// A piece item's identifier (before ">") and weight (the number after it).
QString piece_id(const QString &item);
common::Money piece_weight(const QString &item);

// ---- the note on screen

struct NoteTotals {
    common::Money quantity;
    common::Money amount; // sum of quantity x price per line
    bool tooBig = false;  // a line's quantity, price or amount is beyond what a box stores
};
// Quantity and price texts of each line, read by the leading-number rule.
NoteTotals note_totals(const QVector<std::pair<QString, QString>> &quantityAndPrice);

// The price check of a price cell: true when the typed price is below the
// card's limit (a null or 0 limit is never undercut). A price beyond what a
// box stores is not below any limit; the cell refuses it (common::kTooBig).
bool price_below_limit(const QString &priceText, double limit);
// The supervisor code from the configuration; an unset code matches nothing.
bool override_code_matches(const QString &typed);

// ---- the save

struct NoteHeader {
    QString customer;     // x_yh
    QString customerCode; // L_bm(0)
    QString category;     // Combo(0)
    QString payment;      // Combo(2)
    QString salesperson;  // Combo(1)
    QDate noteDate;       // DTPicker1
    QDate validDate;      // DTPicker2
    bool noInvoice = false; // Check "不开票"
};

struct NoteLine {
    std::array<QString, kLineColumns + 1> cell; // indexed by LineColumn, as typed
};

struct SalesNote {
    NoteHeader header;
    QVector<NoteLine> lines;
    QStringList pieceIds; // Combo1: identifiers of the ticked pieces
};

// Takes the organisation's next note number, adds the lines with 分录id
// 1..n and 销售调单 = number + "-" + 分录id, lowers each line's card
// (当前库存 - q, 已销数量 + q, 传送标记 0), ties the ticked pieces that
// belong to a card of the note and are not yet tied, and writes the audit
// record, in one transaction on conn. A missing header field or no line:
// Refused without a text; a number no box can store: Refused naming the line
// and box. A line whose card does not exist rolls the whole note back and
// names the line. On any failure the counter step goes back with the rest
// and an error record is written after the rollback. Done carries the note
// number as its value.
db::Outcome save_sales_note(db::Connection &conn, const SalesNote &note);

// ---- a saved note (loaded mode) and its modification

struct LoadedNote {
    SalesNote note;        // lines with their key in LineKeyCol
    QVector<double> limits; // each line's card 销售限价 (0 when none)
};
// Every line of the (trimmed) note, voided ones too, by 分录id; the header
// from its last line, "不开票" ticked when that line carries it. No line: an
// empty note.
LoadedNote load_note(db::Connection &conn, const QString &numberText);

struct ModifyResult : db::Outcome {
    purchasing::CostRun cost;
};

// Rewrites each line of the note that its key names: the header values,
// 规格, 材质, 颜色, 销售价格, 运费, 吊费, 备注 and 型号 ("不开票" or nothing),
// 总金额 = price x the delivered quantity once there is one, else the stored
// note quantity (quantities change only by confirmation); then re-costs the
// note's lines and writes the audit record, in one transaction. A line not
// on the note, or settled or invoiced, writes nothing. Empty header fields
// or no line: Refused without a text.
ModifyResult modify_note(db::Connection &conn, const QString &numberText, const SalesNote &note);

} // namespace sales
