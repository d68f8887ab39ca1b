/*
 * Holds the right codes and the user-visible texts as inline constants, so the files that include
 * it share one definition of each. The texts are narrow literals with Chinese characters and have
 * to be decoded as UTF-8, not Latin-1, when they become a QString. Those containing %1 or %2 are
 * patterns to be filled in before they are shown.
 */
#pragma once
// Rights and message texts of the invoice windows, as the users know them.

namespace invoices {

// Operation rights, tested as substrings of the right list.
inline constexpr const char *kRightPurchaseSave = "1009E";
inline constexpr const char *kRightPurchaseDelete = "1009F";
inline constexpr const char *kRightPurchaseAudit = "1009G";
// The last letters do not line up between the sides: F deletes a purchase invoice (1009F) but
// saves a sales invoice (1008F), so one side's code cannot be derived from the other's.
inline constexpr const char *kRightSalesSave = "1008F";
inline constexpr const char *kRightSalesDelete = "1008G";
inline constexpr const char *kRightSalesAudit = "1008H";

// Menu rights of the windows the main window opens.
inline constexpr const char *kMenuPurchaseInvoices = "2204";
// The menu codes also stand as literals in the table of forms/register.cpp; the two must stay
// equal.
inline constexpr const char *kMenuSalesInvoices = "2205";
inline constexpr const char *kMenuSalesQuery = "2207";
inline constexpr const char *kMenuPurchaseQuery = "2208";

inline constexpr const char *kTitlePrompt = "提示！";
inline constexpr const char *kTitleSystem = "系统提示！";
// Differs from kTitleSystem only by the missing final mark.
inline constexpr const char *kTitleSystemPlain = "系统提示";
inline constexpr const char *kTitleAudit = "财务审核";

// Purchase invoices.
inline constexpr const char *kPickReceiptFirst = "请先选择入库单！！";
inline constexpr const char *kPurchaseMissing = "发票信息或单价没有输入！";
inline constexpr const char *kPurchaseSaved = "发票信息保存OK!";
// %1 takes the receipt and %2 the card, so the arguments go in this order.
inline constexpr const char *kPurchaseLineNotOnCard = "入库单%1不在核算卡%2上，请重新选择！";
inline constexpr const char *kPurchaseSaveFailed = "采购发票没有能够保存，请重做！";
inline constexpr const char *kLogPurchaseSaved = "进货发票录入";
inline constexpr const char *kLogPurchaseDeleted = "采购发票删除";
inline constexpr const char *kLogPurchaseAudit = "采购结算财务审核";
inline constexpr const char *kAmountMismatch = "核算卡金额和实际有出入，（因为你修改了进货价格）请删除之后从新做核算卡！";

// Sales invoices.
inline constexpr const char *kSalesMissing = "没有输入项目，请录入";
// Asks for '-' where there is no remark, so that the field is not left empty.
inline constexpr const char *kSalesRemarkMissing = "备注没有输入，请录入，如果没有输入'-'";
inline constexpr const char *kSalesSaved = "发票已录入！";
inline constexpr const char *kTitleSalesSaved = "system";
// %1 takes the transfer slip and %2 the card.
inline constexpr const char *kSalesLineNotOnCard = "调拨单%1不在核算卡%2上，请重新选择！";
inline constexpr const char *kSalesSaveFailed = "销售发票没有能够保存，请重做！";
inline constexpr const char *kLogSalesSaved = "销售发票录入";
inline constexpr const char *kLogSalesDeleted = "销售发票删除";
inline constexpr const char *kLogSalesAudit = "销售结算财务审核";

// Both kinds.
inline constexpr const char *kDeleted = "发票<%1>删除完成,请再单击结算卡！";
inline constexpr const char *kPickInvoiceFirst = "请先选择要删除的发票！";
inline constexpr const char *kInvoiceGone = "发票<%1>已不存在！";
inline constexpr const char *kDeleteFailed = "发票没有能够删除，请重做！";
inline constexpr const char *kPickCard = "请选择核算单！";
// %1 takes the card number; the question warns that an audited card no longer appears.
inline constexpr const char *kAuditAsk = "系统将做财务审核,审核过的核算单%1将不再出现，是否要继续?";
inline constexpr const char *kAuditDone = "%1审核完成！";
inline constexpr const char *kAuditNumbers = "核算卡发票确认!";
inline constexpr const char *kAuditFailed = "财务审核没有能够保存，请重做！";
inline constexpr const char *kLogAuditFailed = "财务审核错误！";
inline constexpr const char *kNoSuchCard = "核算卡%1不存在！";

} // namespace invoices
