#pragma once
// Rights and message texts of the settlement windows, as the users know them.
#include <QString>

namespace settlement {

// Operation rights, tested as substrings of the right list.
inline constexpr const char *kRightPurchaseSave = "1009A";
inline constexpr const char *kRightPurchaseList = "1009B";   // card list, month list and its export
inline constexpr const char *kRightPurchaseToSettle = "1009C";
inline constexpr const char *kRightPurchaseDeleteAsk = "1009D";
inline constexpr const char *kRightPurchaseDelete = "1008";
inline constexpr const char *kRightSalesSave = "1008B";
inline constexpr const char *kRightSalesList = "1008C";
inline constexpr const char *kRightSalesToSettle = "1008D";
inline constexpr const char *kRightSalesDelete = "1008A";
inline constexpr const char *kRightCardPrint = "1008E";
inline constexpr const char *kRightCardDirectPrint = "1011";
inline constexpr const char *kPickCardToPrint = "请选择核算卡！";
// Told with a direct print whose job may yet print or may have printed.
inline constexpr const char *kCardNotMarked = "这张结算卡没有标记为已打印。";
inline constexpr const char *kRightUninvoicedExport = "1023";

// Menu rights of the windows the main window opens.
inline constexpr const char *kMenuPurchaseBuilder = "2201";
inline constexpr const char *kMenuSalesBuilder = "2202";
inline constexpr const char *kMenuCardPrint = "2203";
inline constexpr const char *kMenuUninvoiced = "2206";

inline constexpr const char *kTitlePrompt = "提示！";
inline constexpr const char *kTitlePromptAscii = "提示!";
inline constexpr const char *kTitleSystem = "系统提示！";

inline constexpr const char *kNoSuchPartner = "无此用户!请从新选择!";
inline constexpr const char *kCheckAgain = "请重新检查！";
inline constexpr const char *kNoPurchaseLines = "此用户没有入库单可以做核算卡！";
inline constexpr const char *kNoSalesLines = "此用户没有销售调拨单可以做核算卡！";
inline constexpr const char *kPurchaseCardSaved = "你的核算卡号是：%1已保存！";
inline constexpr const char *kSalesCardSaved = "你的销售核算卡号是：%1  请按确认！";
inline constexpr const char *kCardSaveFailed = "核算卡没有能够保存，请重做！";
inline constexpr const char *kLineTaken = "%1 已不能做核算卡（已在其他核算卡上或已被修改），请重新选择！";
inline constexpr const char *kDeleteAsk = "删除结算单%1 ，如果此结算单已录入发票，则不要删除，是否要继续？";
inline constexpr const char *kDeleted = "删除结束";
inline constexpr const char *kDeleteHasInvoices = "结算单%1已录入发票，不能删除！";
inline constexpr const char *kDeleteAudited = "结算单%1已财务审核，不能删除！";
inline constexpr const char *kDeleteFailed = "结算单没有能够删除，请重做！";
inline constexpr const char *kNoDocument = "没有单据";

inline constexpr const char *kPickNumber = "请选择单号！";
inline constexpr const char *kMarkedPrinted = "核算单已打印，以后不再出现！";
inline constexpr const char *kMarkFailed = "核算单没有能够标记为已打印，请重做！";
inline constexpr const char *kRunQueryFirst = "请先执行查询！";

inline constexpr const char *kInvoicesCopied = "发票处理完成！！";
inline constexpr const char *kCopyFailed = "发票处理没有完成，请重做！";
inline constexpr const char *kProcessFirst = "请先处理后查询！";

} // namespace settlement
