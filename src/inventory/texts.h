#pragma once
// The inventory windows' rights, titles and messages.
namespace inventory {

inline constexpr const char *kTitleSystemBang = "系统提示！";
inline constexpr const char *kTitlePrompt = "提示！";
inline constexpr const char *kTitleSystem = "系统提示";

// Menu rights of the windows.
inline constexpr const char *kMenuClosing = "2301";
inline constexpr const char *kMenuGainLoss = "2302";
inline constexpr const char *kMenuProductStock = "2303";
inline constexpr const char *kMenuStockQuery = "2304";
inline constexpr const char *kMenuAdjustments = "2310";
inline constexpr const char *kMenuStockValue = "2501";

// Operation rights.
inline constexpr const char *kRightClosing = "1014A";      // close, reopen, card view
inline constexpr const char *kRightGainLoss = "1014B";     // gain/loss and adjustment lists, their export
inline constexpr const char *kRightProductStock = "1014C"; // stock generation, card query of a product
inline constexpr const char *kRightProductExport = "1014D";
inline constexpr const char *kRightStockQuery = "1014E";
inline constexpr const char *kRightStockExport = "1014F";
inline constexpr const char *kRightStockValueList = "1014G";
inline constexpr const char *kRightPieceWeights = "1014H"; // refresh, card view
inline constexpr const char *kRightStockValue = "1016H";

// Closing and reopening.
inline constexpr const char *kNothingToClose = "没有库卡可以销号";
inline constexpr const char *kNoReceiptToClose = "无库卡可以销号";
inline constexpr const char *kPickCardFirst = "请选择库单做库卡核销！";
inline constexpr const char *kNoSuchCard = "无此入库单！";
inline constexpr const char *kAlreadyClosed = "此库卡已经销号，不能再次销号！";
inline constexpr const char *kClosed = "销卡ok!";
inline constexpr const char *kReopened = "取消销卡结束!";
inline constexpr const char *kClosingFailed = "库卡销号没有完成！";
inline constexpr const char *kReopeningFailed = "取消销卡没有完成！";

// Adjustment notes.
inline constexpr const char *kAdjustmentSaved = "ok";
inline constexpr const char *kPickClosedCard = "请先选择要调整的库卡！";
inline constexpr const char *kNoClosedCard = "无此已销号的库卡，调整单没有保存！";
inline constexpr const char *kAlreadyAdjusted = "此库卡已有调整单，不能重复调整！";
inline constexpr const char *kAdjustmentFailed = "调整单没有保存！";

// Piece weights and stock generation.
inline constexpr const char *kCardGone = "进货号 %1 已不存在，件重没有更新！";
inline constexpr const char *kPieceWeightsFailed = "件重没有更新！";
inline constexpr const char *kStockGenerationFailed = "库存生成没有完成！";

// Stock value.
inline constexpr const char *kQuantityLead = "总库存数量是： ";

// Transfer orders and their confirmation.
inline constexpr const char *kEmptyFields = "有空字段！";
inline constexpr const char *kQuantityNotPositive = "移库数量必须大于0！";
inline constexpr const char *kTransferSaved = "移库单保存！";
inline constexpr const char *kTransferConfirmed = "移库商品办入库！";
inline constexpr const char *kTransferDeleted = "移库单删除完成！";
inline constexpr const char *kTransferNotPending = "此移库单已确认或已删除！";
// The derived numbers of a card's family run from -A to -~.
inline constexpr const char *kDerivedNumbersUsedUp = "库单%1派生的新进货号已经用完，不能再生成新的库单！";
inline constexpr const char *kTransferFailed = "请和系统管理员联系！";
inline constexpr const char *kTransferPrintKey = "YKDH";

// Processing orders and their acceptance.
inline constexpr const char *kMenuProcessing = "2311";
inline constexpr const char *kProcessingQuantityNotPositive = "加工数量必须大于0！";
inline constexpr const char *kProcessingSaved = "加工单保存";
inline constexpr const char *kProcessingDeleted = "加工单删除完成！";
inline constexpr const char *kProcessingAccepted = "加工单审核";
inline constexpr const char *kAcceptanceEmptyFields = "有空字段！！";
inline constexpr const char *kProcessingGone = "此加工单已删除！";
inline constexpr const char *kProcessingAlreadyAccepted = "此加工单已验收！";
inline constexpr const char *kAcceptedNotDeleted = "此加工单已验收，不能删除！";
inline constexpr const char *kProcessingFailed = "加工单没有处理完成，数据没有改变，请重做！";
inline constexpr const char *kPickOrderFirst = "请选择单号！";
inline constexpr const char *kOrderPrintKey = "jgDH";      // from the order window
inline constexpr const char *kAcceptancePrintKey = "JGDH"; // from the acceptance window

// The available stock list and the stock period lists.
inline constexpr const char *kRightListExport = "1005F";

// Daily stock report.
inline constexpr const char *kMenuDailyStock = "2505";
inline constexpr const char *kRightDailyGenerate = "1025A";
inline constexpr const char *kRightDailyQuery = "1025B";
inline constexpr const char *kRightDailyPrint = "1027";
inline constexpr const char *kRightDailyExport = "1025C";
inline constexpr const char *kSubtotal = "小计：";
inline constexpr const char *kGrandTotal = "合计：";
inline constexpr const char *kDailyFailed = "库存日报没有生成，数据没有改变，请重做！";

// Interest and storage charges.
inline constexpr const char *kMenuStockInterest = "2306";
inline constexpr const char *kMenuSoldInterest = "2307";
inline constexpr const char *kRightStockInterestRun = "1014K";
inline constexpr const char *kRightStockInterestList = "1014L";
inline constexpr const char *kRightSoldInterestRun = "1014M";
inline constexpr const char *kRightSoldInterestList = "1014N";
inline constexpr const char *kRateMissing = "请你输入每天的利率！";
inline constexpr const char *kInterestFailed = "处理没有完成，数据没有改变，请重做！";

} // namespace inventory
