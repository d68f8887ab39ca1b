#pragma once
// The company's bank accounts (qm_bank): the account list, save (add or
// overwrite by number), modify and delete with their audit records. Each
// write returns the outcome the window shows; a failed one has written
// nothing and is recorded under its event with mark 1.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace masterdata {

inline constexpr const char *kRightBankAccounts = "1028M";
inline constexpr const char *kMenuBankAccounts = "2617";

inline constexpr const char *kBankTitle = "系统提示！";
inline constexpr const char *kBankDoneTitle = "系统提示";
inline constexpr const char *kBankMissing = "有项目没有输入！";
inline constexpr const char *kBankSaved = "保存、修改完成！";
inline constexpr const char *kBankModified = "修改完成！";
inline constexpr const char *kBankDeleted = "删除完成！"; // no title of its own
inline constexpr const char *kBankNumberNote = "编号自己排，不要重复！";
inline constexpr const char *kBankModifyNotFound = "没有此编号的银行，没有修改！";
inline constexpr const char *kBankDeleteNotFound = "没有此编号的银行，没有删除！";
inline constexpr const char *kBankAmbiguous = "此编号有重复记录，没有保存！";

// "系统将删除  <" + bank + "> ,如果此银行已录入记录，则此银行的记录不在有效！是否要继续?"
QString bank_delete_question(const QString &bankText);

// The boxes as typed: 编号 Text(0), 开户银行 Text(1), 银行帐号 Text(2),
// 期初款 Text(3) (stored as the number it begins with), 期初日期 picker.
struct BankEntry {
    QString number;
    QString bank;
    QString account;
    QString openingBalance;
    QDate openingDate;
};

// A number, bank or account box empty as typed (blanks count as filled).
bool bank_entry_incomplete(const BankEntry &entry);

// 编号, 开户银行, 帐号, 期初日期, 期初 of every account.
db::QueryRows bank_accounts(db::Connection &conn);

// Refusals: kBankMissing, an opening balance out of the storable range, and
// kBankAmbiguous for a number two rows carry.
// No row with the number: adds one; exactly one: overwrites it (kBankSaved).
// Audit "银行录入".
db::Outcome save_bank_account(db::Connection &conn, const BankEntry &entry);
// Rewrites the one row with the number (kBankModified); none: NotFound
// (kBankModifyNotFound). Audit "银行修改".
db::Outcome modify_bank_account(db::Connection &conn, const BankEntry &entry);
// Deletes the rows with the number (kBankDeleted); none: NotFound
// (kBankDeleteNotFound). The three boxes must be filled all the same.
// Audit "银行删除".
db::Outcome delete_bank_account(db::Connection &conn, const BankEntry &entry);

} // namespace masterdata
