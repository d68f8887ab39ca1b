/*
 * Keeps the right codes and message texts in one place as plain UTF-8 literals, which callers turn
 * into QString with u(). The windows pass the codes to the right checks and grid specs, and
 * generation passes the texts on in its outcomes.
 */
#pragma once
// Rights and texts of the purchase–sales–inventory statements.

namespace statements {

// The form table in register.cpp repeats the three menu codes as literals, so a change is needed
// in both.
inline constexpr const char *kRightStatementMenu = "2308";
inline constexpr const char *kRightSupplierMenu = "2309";
inline constexpr const char *kRightYearStartMenu = "2609";
// The older statement's generation, and its query and export; the supplier
// statements' query and export.
inline constexpr const char *kRightOlderGenerate = "1025Y";
inline constexpr const char *kRightOlderQuery = "1025Z";
inline constexpr const char *kRightYearStartSave = "1028N";
inline constexpr const char *kRightYearStartDelete = "1044";
inline constexpr const char *kRightYearStartPrint = "1045";
inline constexpr const char *kRightOpeningExport = "1016J";

inline constexpr const char *kDateWrong = "日期格式错误！";
inline constexpr const char *kDateOutsideMonth = "报表日期必须在销售/入库日期的月份内！";
inline constexpr const char *kRebuildQuestion = "本月报表已汇总，需要重新汇总吗？";
// Asked when the data month is January; No ends the generation before anything is written.
inline constexpr const char *kJanuaryQuestion = "现在是第二年的一月分码？，马上开始做进销存？";
inline constexpr const char *kGenerated = "进销存生成ok!";
inline constexpr const char *kTitleSystem = "系统";
// Handed to run_write with %1 still open, so the placeholder has to stay.
inline constexpr const char *kGenerationFailed = "进销存生成失败，本月报表没有改变：\n%1";

inline constexpr const char *kNotEmpty = "不能为空！";
inline constexpr const char *kSaved = "保存ok!";
inline constexpr const char *kChanged = "修改保存!";
inline constexpr const char *kChangeMissing = "没有找到要修改的记录，没有修改！";
inline constexpr const char *kTitlePrompt = "系统提示";
inline constexpr const char *kSaveFailed = "保存失败：\n%1";

} // namespace statements
