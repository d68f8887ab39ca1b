/*
 * Gathers in one place the right codes that guard the menus and buttons of the report windows, and
 * the Chinese prompts those windows show. Codes are compared as text, since many end in a letter.
 * The prompts are narrow string literals, so they have to be read as UTF-8 when a QString is made
 * of them.
 */
#pragma once
// Rights and texts of the purchase and sales reports.

namespace reports {

// Monthly purchase list qm_month_jh.
inline constexpr const char *kRightPurchaseListMenu = "2008";
inline constexpr const char *kRightPurchaseListQuery = "1003C";
inline constexpr const char *kRightPurchaseListBuild = "1003B";
inline constexpr const char *kRightPurchaseListExport = "1003D";
inline constexpr const char *kRightPurchaseLineDelete = "1002B";
// Monthly sales list qm_month_xs.
inline constexpr const char *kRightSalesListMenu = "2106";
inline constexpr const char *kRightSalesListBuild = "1005F";
inline constexpr const char *kRightSalesListExport = "1005G";
// Monthly statements qm_month_jh_bb, qm_month_xs_bb.
inline constexpr const char *kRightPurchaseStatementMenu = "2509";
inline constexpr const char *kRightPurchaseStatement = "1025G";
inline constexpr const char *kRightPurchaseStatementExport = "1025H";
inline constexpr const char *kRightSalesStatementMenu = "2510";
inline constexpr const char *kRightSalesStatement = "1025I";
inline constexpr const char *kRightSalesStatementExport = "1025J";
// Receipts and sales reports rep_jh, rep_xs.
inline constexpr const char *kRightReceiptsQuery = "1107";
inline constexpr const char *kRightReceiptsExport = "1108";
inline constexpr const char *kRightSalesQuery = "1109";
inline constexpr const char *kRightSalesExport = "1110";
// Sales enquiry qm_xs_cx.
inline constexpr const char *kRightEnquiryMenu = "2105";
// The same string as kRightSalesListBuild, so a check on either constant tests one and the same
// right.
inline constexpr const char *kRightEnquiryExport = "1005F";
// Daily sales report xs_bb.
inline constexpr const char *kRightDailyMenu = "2506";
inline constexpr const char *kRightDailyBuild = "1025D";
inline constexpr const char *kRightDailyQuery = "1025E";
inline constexpr const char *kRightDailyPrint = "1031";
inline constexpr const char *kRightDailyExport = "1025F";
// Yearly product totals c_xs_z and the detail list c_xsbb.
inline constexpr const char *kRightYearlyMenu = "2305";
inline constexpr const char *kRightYearly = "1014I";
inline constexpr const char *kRightYearlyExport = "1014J";

inline constexpr const char *kTitleSystem = "系统提示！";
// %1 must be filled with QString::arg before the text is shown; kDeleted below takes an argument
// in the same way.
inline constexpr const char *kDeleteLineAsk = "系统将删除%1,如果此库单已发生销售请不要删除！是否要继续?";
inline constexpr const char *kDeletePick = "请单击要删除的进货单！";
inline constexpr const char *kDeleted = "删除%1";
inline constexpr const char *kSalesDeleteAsk = "系统将删除,是否要继续?";
inline constexpr const char *kSalesDeleteNever = "暂时不能！";
inline constexpr const char *kReceiptQuestion = "如果库单已发生了销售就不能修改数量！否则库存会不准，是否要继续？";
// %1 takes the reason for the failure, at the end of the sentence.
inline constexpr const char *kBuildFailed = "报表没有能够生成，请重做！错误原因是%1";
inline constexpr const char *kDailyPrintFirst = "请先查询！再打印。";
inline constexpr const char *kDailyPrintTitle = "提示！";
// A finished sentence with both sums at zero and no placeholder, for a detail list without rows.
inline constexpr const char *kDetailEmpty = "总数量是：0 吨  总金额是: 0  元";

} // namespace reports
