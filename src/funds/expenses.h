#pragma once
// Expense and freight registrations (windows zj_yzf and zj_yzf_1): one row
// of cw_yzf per registration, numbered organisation code + counter, 金额
// positive when the company pays and negative when it receives; the
// confirmation stores the actual amount, after which 金额 = 实际金额.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QStringList>
#include <array>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kRightExpenseMenu = "2404";
inline constexpr const char *kRightExpenseSave = "1016E";
inline constexpr const char *kRightExpenseList = "1016F";

inline constexpr const char *kExpenseCaption = "管理费用";
inline constexpr const char *kConfirmCaption = "运费确认";
inline constexpr const char *kExpenseSignNote = "正数付出，负是收进。";
inline constexpr const char *kExpenseSaved = "你的费用登记单已保存，请按确认！";
inline constexpr const char *kExpenseFailed = "费用登记单没有能够保存，请重做！";
inline constexpr const char *kExpenseBadDate = "申请日期不是有效的日期！";
inline constexpr const char *kConfirmSaved = "实际金额已保存！";
inline constexpr const char *kConfirmNotSaved = "实际金额没有保存！";
inline constexpr const char *kTitleSystemShort = "系统";

inline constexpr const char *kLogExpense = "费用录入！";
inline constexpr const char *kLogConfirm = "运费确认";

// The boxes x_t(i) of the registration window.
enum ExpenseBox {
    ClerkBox = 0,        // 记帐人员
    ApplicantBox = 1,    // 申请机构
    DateBox = 2,         // 申请日期
    ExpenseNameBox = 3,  // 费用名称
    DocumentKindBox = 4, // 相关单据
    DocumentBox = 5,     // 单据号
    WeightBox = 6,       // 重量
    FromBox = 7,         // 运输起点
    ToBox = 8,           // 运输终点
    PriceBox = 9,        // 单价
    AmountBox = 10,      // 金额
    BearerBox = 11,      // 承担机构
    FinalBearerBox = 12, // 最终承担用户
    NoteBox = 13,        // 简要说明
    BankBox = 14,        // 银行
};
inline constexpr int kExpenseBoxes = 15;

struct ExpenseEntry {
    std::array<QString, kExpenseBoxes> box; // as typed
    bool receipt = false;                   // Check1 "收款": the typed amount is negated
};

// The related-document kinds Com_x(1) offers.
QStringList document_kinds();

// 金额 from 单价 and 重量 when the price box is left: the product of their
// numbers as plain decimal text ("37.5" for 12.5 and 3).
QString expense_amount_text(const QString &priceText, const QString &weightText);

// An empty required box (记帐人员 to 相关单据, 金额, 承担机构, 银行) is
// refused without a text and nothing is numbered. Then counter, row and
// audit record in one transaction; Done carries the registration number.
db::Outcome save_expense(db::Connection &conn, const ExpenseEntry &entry);

// Every registration as v_cw_yzf presents it, by number.
db::QueryRows expense_list(db::Connection &conn);

// The unconfirmed registrations of the organisation, in the columns the
// confirmation grid shows (费用登记号 first, 金额 twelfth).
db::QueryRows unconfirmed_expenses(db::Connection &conn, const QString &orgName);

// Stores the actual amount of the registration in 金额 and 实际金额 with
// the registration's direction: a registered receipt (negative 金额) stays a
// receipt whatever sign is typed. An empty amount does nothing; a number
// that matches no row, or more than one, is refused with kConfirmNotSaved.
// Row and audit record in one transaction.
db::Outcome confirm_expense(db::Connection &conn, const QString &number, const QString &actualText);

} // namespace funds
