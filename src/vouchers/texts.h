/*
 * Message texts and a right code for the voucher windows, kept as UTF-8 literals that callers
 * convert to QString. Texts with %1 or %2 need their arguments filled in before they are shown.
 */
#pragma once
// The voucher windows' own texts.

namespace vouchers {

inline constexpr const char *kNoCard = "无核算卡！";
inline constexpr const char *kNoConnect = "no connect...";
inline constexpr const char *kExported = "凭证生成ok！";
inline constexpr const char *kUnbalanced = "借方合计与贷方合计不相等，凭证没有生成！";
inline constexpr const char *kNoAccount = "第%1行有金额却没有科目，凭证没有生成！";
inline constexpr const char *kEmptyVoucher = "凭证没有分录，没有生成！";
inline constexpr const char *kNumbersFull = "凭证号已用完，凭证没有生成！";
inline constexpr const char *kExportFailed = "凭证没有生成，请重做！";
inline constexpr const char *kExportFailedEvent = "凭证生成错误！";
inline constexpr const char *kExportedBefore = "核算卡%1已生成过凭证（凭证号%2），再生成一次吗？";
// Also stands in for the invoice number in sales_voucher's line summaries.
inline constexpr const char *kNoInvoice = "暂无发票";
inline constexpr const char *kRightVat = "1016S";

} // namespace vouchers
