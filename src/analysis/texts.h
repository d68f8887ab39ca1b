#pragma once
// The texts and right codes of the profit analyses.

namespace analysis {

inline constexpr const char *kRefusedTitle = "系统提示！";
inline constexpr const char *kBuildFailed = "处理没有完成，工作表保持原样，请重做！\n%1";
inline constexpr const char *kCostDone = "成本处理完成！！";
inline constexpr const char *kCostFailed = "成本处理没有完成，成本保持原样！\n%1";
inline constexpr const char *kNoChartData = "暂时没有数据!";
inline constexpr const char *kMarginLabel = "销售毛利： %1 元";
inline constexpr const char *kTotalsLabel = "合计:";
inline constexpr const char *kFreightInCost = "运费、吊费计入成本";
inline constexpr const char *kDelivered = "实际出库";

// Rankings: open, 查询 and 处理; 导出; double click.
inline constexpr const char *kRightCustomerRanking = "1025Q";
inline constexpr const char *kRightCustomerExport = "1025R";
inline constexpr const char *kRightCustomerDetail = "1025S";
inline constexpr const char *kRightSupplierRanking = "1025T";
inline constexpr const char *kRightSupplierExport = "1025U";
inline constexpr const char *kRightSupplierDetail = "1025V";
// Assessments: open, queries and 处理; 导出; double click.
inline constexpr const char *kRightDepartment = "1026A";
inline constexpr const char *kRightDepartmentMore = "1026B";
inline constexpr const char *kRightSalesperson = "1026C";
inline constexpr const char *kRightSalespersonExport = "1026D";
inline constexpr const char *kRightSalespersonDetail = "1026F";
// Yearly statistics by delivery month; by billing month.
inline constexpr const char *kRightYearDelivery = "1025W";
inline constexpr const char *kRightYearDeliveryExport = "1025X";
inline constexpr const char *kRightYearBillingBuild = "1407";
inline constexpr const char *kRightYearBillingExport = "1502";
// The margin tool's two buttons.
inline constexpr const char *kRightCostRun = "1021";
inline constexpr const char *kRightMarginTotal = "1022";

} // namespace analysis
