#pragma once
// The older counterparty card editor over t_yhda: the list, the search by
// 用户检索码, the next counterparty code, loading, adding and changing a card.
#include "db/outcome.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <optional>

namespace db {
class Connection;
}

namespace masterdata {

inline constexpr const char *kRightCardSave = "1034";
inline constexpr const char *kRightCardModify = "1035";
inline constexpr const char *kRightCardExport = "1036";

inline constexpr const char *kCardMissingField = "有应填写项没有填写!";
inline constexpr const char *kCardSaved = "保存ok!";
inline constexpr const char *kCardNoRecord = "无记录,请查实!";
inline constexpr const char *kCardReselect = "请重新选择!";
inline constexpr const char *kCardTip = "提示!";
// The list's heading over the code column; a click on it selects nothing.
inline constexpr const char *kCardCodeHeading = "用户编码";

// Entries of the card's drop-down lists.
inline const QStringList kCardProvinces{QStringLiteral("江苏"), QStringLiteral("上海")};
inline const QStringList kCardCities{QStringLiteral("南京"), QStringLiteral("无锡")};
inline const QStringList kCardCategories{QStringLiteral("最终用户"), QStringLiteral("经销商")};
inline const QStringList kCardIndustries{QStringLiteral("包装"), QStringLiteral("家电"), QStringLiteral("汽车"),
                                         QStringLiteral("农用车")};
// 外 customer, 上 supplier, 内 the company itself; a new card starts with 外.
inline const QStringList kCardKinds{QStringLiteral("外"), QStringLiteral("上"), QStringLiteral("内")};

// Rows of v_yhda with its column names; the code is the second column.
struct CardList {
    QStringList headings;
    QVector<QVariantList> rows;
};

CardList list_cards(db::Connection &conn);
// The cards whose 用户检索码 begins with the trimmed text; every card for an empty text.
CardList search_cards(db::Connection &conn, const QString &searchText);

// The signed-in organisation's code followed by the number of cards (of
// every organisation) plus one, six digits.
QString propose_card_code(db::Connection &conn);

// The boxes of the card, as typed (or as loaded, trimmed).
struct Card {
    QString name;        // Text(0) 用户名称
    QString code;        // Text(1) 用户编码
    QString searchCode;  // Text(2) 用户检索码
    QString shortName;   // Text(3) 用户简称
    QString legalPerson; // Text(4) 单位法人
    QString kind;        // Combo(5) 性质
    QString phone;       // Text(5) 联系电话
    QString bank;        // Text(6) 开户银行
    QString account;     // Text(7) 帐号
    QString taxNo;       // Text(8) 税号
    QString credit;      // Text(9) 信用等级
    QString branch;      // Text(10) 负责分公司
    QString postcode;    // Text(11) 邮编
    QString province;    // Combo(0) 省
    QString city;        // Combo(1) 市
    QString category;    // Combo(2) 单位分类
    QString industry;    // Combo(3) 行业特点
    QString address;     // Text(12) 地址
};

// The card of the clicked list row's code cell; nullopt when no card has it
// (kCardReselect). A null column reads as an empty box.
std::optional<Card> load_card(db::Connection &conn, const QString &codeCellText);

// A new card: the name gets "-" and the first two characters of the signed-in
// organisation's name; 信用等级 is the number the box begins with and must lie
// in the storable range. kCardMissingField, kCardSaved; a code in use is
// refused without a word.
db::Outcome save_new_card(db::Connection &conn, const Card &card);
// Changes the card of the code box (kCardSaved); the name is stored as it
// stands, 信用等级 and the code are not written. No card of that code:
// NotFound (kCardNoRecord).
db::Outcome modify_card(db::Connection &conn, const Card &card);

} // namespace masterdata
