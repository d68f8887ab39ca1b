#pragma once
// The texts and right codes of the query tools.

namespace querytools {

// The ad-hoc query: its one refusal, its right (查询 and 导出).
inline constexpr const char *kAdhocRefusal = "请你重新输入条件再做!";
inline constexpr const char *kRightAdhoc = "1025Z";
inline constexpr const char *kAdhocTitleSuffix = "--报表";

// The invoice reports: their one refusal with its title, their rights.
inline constexpr const char *kReportRefusal = "请重新组织条件！";
inline constexpr const char *kReportRefusalTitle = "system";
inline constexpr const char *kRightPurchaseReport = "1024";
inline constexpr const char *kRightSalesReport = "1023";

// A result cut at the row limit; a query stopped at its time limit.
inline constexpr const char *kRowsCut = "查询结果超过%1行，只显示前%1行。";
inline constexpr const char *kQueryStopped = "查询时间超过限制，已停止。";

// The registry editors.
inline constexpr const char *kOk = "ok";
inline constexpr const char *kColumnsSavedTitle = "system";
inline constexpr const char *kBadTableNumber = "id号必须是1到32767之间的整数！";
inline constexpr const char *kNoSuchSource = "表名“%1”不是本帐套的表或视图！";
// Staff, rights, the log, settings, counters and the registries: never queried.
inline constexpr const char *kClosedSource = "表名“%1”是系统的表，不能用于查询！";
inline constexpr const char *kRegistryNotSaved = "没有保存，请重做！";

} // namespace querytools
