#pragma once
// Purchase orders (window c_cgd): every save makes one new stock card in
// c_jh in the ordered state; modify rewrites a card's order columns, delete
// removes the card, both only while no sales line draws on it. The window
// reads its boxes into an OrderEntry exactly as typed, checks the right,
// calls one function here and shows the outcome it returns.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <array>

namespace db {
class Connection;
class Recordset;
} // namespace db

namespace purchasing {

// Rights the window tests before it calls in.
inline constexpr const char *kRightMenu = "2001";
inline constexpr const char *kRightSave = "1000B";
inline constexpr const char *kRightDelete = "1000A";
inline constexpr const char *kRightModify = "1000C";

inline constexpr const char *kCaption = "采购单";

// Message texts; %1 is the purchase number or the error text.
inline constexpr const char *kTitlePrompt = "提示！";
inline constexpr const char *kTitleSystem = "系统提示";
inline constexpr const char *kTitleSystemBang = "系统提示！";
inline constexpr const char *kEmptyField = "有空字段，请重做！";
inline constexpr const char *kSaved = "进货单 %1 已保存!";
inline constexpr const char *kSaveFailed = "进货单没有能够保存，请重做！错误原因是%1";
inline constexpr const char *kModified = "进货单 %1 已修改!";
// Shown both when sales lines draw on the card and when the modify fails.
inline constexpr const char *kModifyHasSales =
    "进货单没有能够修改，因为你的单子已有销售！！你可以在库存中查看，已有销售了！如果修改进货成本，在<<入库单核价>>中做！";
inline constexpr const char *kModifyNoCard = "请先在列表中选择要修改的进货单！";
inline constexpr const char *kDeleteAsk = "系统将删除,是否要继续?%1";
inline constexpr const char *kDeleteHasSales = "库单%1已有销售！不能删除";
inline constexpr const char *kDeleted = "删除完成";
inline constexpr const char *kDeleteFailed = "进货单没有能够删除，请重做！错误原因是%1";
// A card another workstation deleted first.
inline constexpr const char *kDeleteGone = "进货单 %1 已不存在，没有删除！";
// A lot that other documents still hold.
inline constexpr const char *kDeleteSettled = "库单%1已结算！不能删除";
inline constexpr const char *kDeleteTransferred = "库单%1已移库！不能删除";
inline constexpr const char *kDeleteProcessed = "库单%1已加工！不能删除";
inline constexpr const char *kDeleteInvoiced = "库单%1已开发票！不能删除";
inline constexpr const char *kDeleteTransferDerived = "库单%1由移库生成！不能删除";
inline constexpr const char *kDeleteProcessingDerived = "库单%1由加工生成！不能删除";

// Audit events.
inline constexpr const char *kLogSave = "进货单录入";
inline constexpr const char *kLogSaveError = "进货单录入错误！";
inline constexpr const char *kLogModify = "进货单修改";
inline constexpr const char *kLogModifyError = "进货单修改错误！";
inline constexpr const char *kLogDelete = "进货单删除";

// Indexes of the window's box arrays Text(i) and Combo(i).
enum TextBox {
    SupplierBox = 0,
    ProductNameBox = 1,
    ProductCodeBox = 2,
    CertificateBox = 5,  // 质保书号
    SpecBox = 6,         // 规格
    ModelBox = 7,        // 型号, required but not stored
    GradeBox = 8,        // 材质
    ContractBox = 9,     // 合同号
    ColourBox = 11,
    ClassBox = 12,       // 等级
    QuantityBox = 13,
    PiecesBox = 14,
    PriceBox = 15,
    FreightBox = 17,
    OriginBox = 18,
    ChargesBox = 20,     // 杂费
    RemarkBox = 21,
};
enum ComboBox {
    BranchCombo = 0,     // 分公司
    KindCombo = 1,       // 采购性质
    UnitCombo = 2,       // 计量单位
    BuyerCombo = 3,      // 进货人员
};

// The entry controls of the window, texts as typed.
struct OrderEntry {
    std::array<QString, 22> text;   // Text(0)..Text(21)
    std::array<QString, 4> combo;   // Combo(0)..Combo(3)
    QDate entryDate;                // Lrq (输入日期)
    QDate shipDate;                 // DTPicker1 (发货日期)
    QDate productionDate;           // DTPicker2 (生产日期)
};

// Required boxes in the order they are checked; a box holding blanks passes.
inline constexpr int kRequiredBoxes[] = {0, 1, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15};
// The first required box whose text is exactly empty, or -1.
int first_empty_box(const OrderEntry &e);

// The stored values of a quantity or price text: the number it begins with;
// a quantity kept to four decimals; the amount from the typed texts, the
// product as computed.
double quantity_value(const QString &typed);
double amount_value(const QString &typedPrice, const QString &typedQuantity);

// The refusal of an entry whose quantity, pieces, price, freight, charges or
// amount leaves the storable range; empty when every number fits.
QString out_of_range_entry(const OrderEntry &e);

// Takes the organisation's next purchase number, inserts the card and writes
// the audit record in one transaction on conn. Done carries the purchase
// number as its value. An empty required box or a number out of the storable
// range is refused before anything is written; a failure rolls everything
// back, the counter included, and then writes the error record.
db::Outcome save_order(db::Connection &conn, const OrderEntry &e);

// Rewrites the order columns of the card `number` (the window's Label3).
// A card that has been received keeps its receipt: its amount follows the
// received quantity and its exchange flag marks it changed (0) instead of
// turning it back into an unreceived order (2).
db::Outcome modify_order(db::Connection &conn, const QString &number, const OrderEntry &e);

// Deletes the card named by the grid cell's text (trimmed); an empty cell
// does nothing (Refused without a text). A card that is no longer there is
// NotFound (kDeleteGone). The card's piece weights stay. The order window,
// the receipt window (under its own audit event) and the monthly purchase
// list all delete this way, with one check: a card is refused while sales
// lines draw on it, a settlement card or an invoice holds it, or a transfer
// or processing order, pending or done, takes from it or made it.
db::Outcome delete_order(db::Connection &conn, const QString &cellText, const char *auditEvent = kLogDelete);

// The order list: with a document key beginning with "T", the one card whose
// number is the key's last 16 characters; otherwise every unprinted card.
// Columns in grid order from grid column 1 (进货号) to 24 (备注).
struct ListQuery {
    QString sql;
    QVariantList params;
};
ListQuery order_list_query(const QString &currentDocKey);
void open_order_list(db::Recordset &rs, db::Connection &conn, const QString &currentDocKey);

// The order list read whole, for the grid.
db::QueryRows order_list(db::Connection &conn, const QString &currentDocKey);

// Grid columns of the order list (column 0 is the fixed mark column).
inline constexpr int kListColumns = 24;

// Row click: loads grid cells (indexed by grid column, 0..24) into the entry
// the way the window does, every text trimmed; returns the purchase number
// for Label3. 发货日期 is not in the list and stays as it was; a date cell
// that is not a date leaves its picker as it was.
QString load_list_row(OrderEntry &e, const QStringList &cells);

// The window's resets. After a save or modify (clr): the boxes empty except
// 杂费, the dates as they were. 刷新: every box empty, "-" in 型号, 质保书号
// and 合同号, the dates today. A freshly opened window: empty, "-" in 型号,
// the dates today.
void clear_after_save(OrderEntry &e);
void refresh_entry(OrderEntry &e, const QDate &today);
OrderEntry new_entry(const QDate &today);

} // namespace purchasing
