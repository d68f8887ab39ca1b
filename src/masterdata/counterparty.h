#pragma once
// Counterparties (t_yhda): the card's load and saves with the code numbering,
// the list's views and search, and the guarded delete.
//
// Reading throws db::Error on a database failure. Writes return their
// outcome; one that fails leaves the table as it was and is recorded. Saves
// write their audit record on the same connection, inside their transaction.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <optional>

namespace db {
class Connection;
}

namespace masterdata {

// Rights and menu right.
inline constexpr const char *kRightCounterpartyAdd = "1028A";
inline constexpr const char *kRightCounterpartyModify = "1028B";
inline constexpr const char *kRightCounterpartyDelete = "1028D";
inline constexpr const char *kRightCounterpartyExport = "1028C";
inline constexpr const char *kMenuCounterparties = "2605";

// Kinds (性质).
inline constexpr const char *kKindSupplier = "上";
inline constexpr const char *kKindCustomer = "外";
inline constexpr const char *kKindOwn = "内";

// The current document key that opens the card for a new counterparty; any
// other key is the 用户编码 of the row to change.
inline constexpr const char *kAddModeKey = "zj";
bool is_add_mode_key(const QString &key);

// Card texts.
inline constexpr const char *kCardTitle = "系统提示！";
inline constexpr const char *kAddSaved = "增加保存结束！";
inline constexpr const char *kModifySaved = "修改保存结束！";
inline constexpr const char *kKindHint = "备注:上---表示供应商,外---表示用户,内---表示本公司";
inline constexpr const char *kCodeTaken = "此用户编码已被占用，已换成新的编码，请重新保存！";
inline constexpr const char *kCodesExhausted = "本单位的用户编码已用完，不能再增加用户！";
inline constexpr const char *kCardNotFound = "没有找到此用户编码，没有修改！";
inline constexpr const char *kCardAmbiguous = "此用户编码有重复记录，没有修改！";

// List texts.
inline constexpr const char *kListTitle = "系统提示！";
inline constexpr const char *kNameChangeQuestion =
    "已发生记录的客户如果要修改用户名称，应该把它的帐目结转到新的客户名下，所以建议不要修改用户名，是否要继续？";
inline constexpr const char *kPickRowToDelete = "请双击选择要删除的记录！";
inline constexpr const char *kSelectBeforeDelete = "先选择用户，然后删除！";
inline constexpr const char *kNoData = "没有数据！";
inline constexpr const char *kExported = "数据已成功导出！";
inline constexpr const char *kDeleteNotFound = "没有找到此用户编码，没有删除！";
// "系统将删除" + code + "如果此用户已发生了单据，请不要删除,是否要继续?"
QString delete_question(const QString &codeText);
// Refusal naming the kind of document that still holds the partner's name.
QString in_use_message(const QString &name, const QString &document, int documents);

// The card's boxes: texts exactly as typed (or as loaded), the opening date
// of the picker (invalid = no date).
struct CounterpartyCard {
    QString code;          // Text(0) 用户编码
    QString name;          // Text(1) 用户名称
    QString searchCode;    // Text(2) 用户检索码
    QString shortName;     // Text(3) 用户简称
    QString legalPerson;   // Text(4) 单位法人
    QString postcode;      // Text(5) 邮编
    QString address;       // Text(6) 地址
    QString bank;          // Text(7) 开户银行
    QString account;       // Text(8) 帐号
    QString taxNo;         // Text(9) 税号
    QString remark;        // Text(10) 备注
    QString phone;         // Text(11) 联系电话
    QString openingBalance;// Text(12) 期初余额, stored as the number it begins with
    QString email;         // Text(14) 信箱
    QString kind;          // Combo1 性质
    QString branch;        // Combo2 负责分公司
    QDate openingDate;     // DTPicker1 期初日期
};

// Proposal for a new code: the organisation's highest code + 1, or the
// organisation code + "000001". None once the six-digit serial is used up.
std::optional<QString> next_counterparty_code(db::Connection &conn, const QString &orgCode);

// The row of a code (key trimmed) with its texts trimmed; none unless exactly one row.
std::optional<CounterpartyCard> load_counterparty(db::Connection &conn, const QString &key);

// "增加": the code, name, search code, short name, legal person and kind are
// required as typed (a missing one is refused without a word); texts are
// stored trimmed; the opening balance must lie in the storable range. Row and
// audit record "用户档案增加/应收应付期初" in one transaction (kAddSaved). A
// code in use is refused (kCodeTaken, or kCodesExhausted when no code is
// left). After a save or a taken code the value is the next code to propose,
// empty when they are used up.
db::Outcome add_counterparty(db::Connection &conn, const CounterpartyCard &card);

// "修改": rewrites every card column but the code of the one row with that
// code (kModifySaved); audit record "用户档案修改/应收应付期初" in the same
// transaction. No row: NotFound (kCardNotFound); several: kCardAmbiguous.
db::Outcome modify_counterparty(db::Connection &conn, const QString &key, const CounterpartyCard &card);

// List views over v_yhda.
enum class CounterpartyView { Suppliers, Customers, All };
db::QueryRows counterparty_list(db::Connection &conn, CounterpartyView view);
// Search code begins with the trimmed text (taken literally); kind restricts
// by exact 性质 when its trimmed text is not empty.
db::QueryRows counterparty_search(db::Connection &conn, const QString &searchText, const QString &kindText);
// 用户名称, 期初日期, 期初余额 of the suppliers, else of the customers.
db::QueryRows counterparty_opening_data(db::Connection &conn, bool suppliers);

// Columns that hold a counterparty's 用户名称, with the documents they belong
// to as users call them; a table counts once it exists.
struct NameLink {
    const char *table;
    const char *column;
    const char *document;
};
inline constexpr NameLink kNameLinks[] = {
    {"c_jh", "供应商", "采购单"},           {"c_xs", "购货单位", "销售单"},
    {"sksj", "付款单位名称", "收付款单"},   {"cw_yzf", "最终承担用户", "费用单"},
    {"cw_zj_ini", "用户名", "期初资金"},    {"cw_hsk_jh", "用户名称", "进货结算卡"},
    {"cw_hsk_xs", "用户名称", "销售结算卡"}, {"qm_cgfp", "gys", "采购发票"},
    {"qm_xsfp", "yh", "销售发票"},          {"cw_kp_u", "yh", "供应商开票情况"},
    {"cw_kp_u_", "yh", "客户开票情况"},
};

// Deletes the rows of the trimmed code (Done without a text), unless a
// document still names the partner and no other counterparty keeps that name:
// refused with in_use_message(name, document, documents), the value the
// number of documents of the first link table naming it. No code:
// kSelectBeforeDelete; no row: NotFound (kDeleteNotFound).
db::Outcome delete_counterparty(db::Connection &conn, const QString &codeText);

} // namespace masterdata
