/*
 * Lists, searches, loads and saves customer cards. Lists come from v_yhda, while loading and both
 * saves work on t_yhda itself. The two saves share one column list and one value list, matched
 * purely by position, and each adds the columns it treats in its own way. Where several rows carry
 * one code, load_card and modify_card both settle on the row with the lowest ID, so the card that
 * was shown is the card that changes.
 */
#include "masterdata/yhdagroup.h"

#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/like.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "masterdata/counterparty.h"
#include "shell/appstate.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace masterdata {

namespace {

CardList read_list(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    db::QueryRows read = db::query_rows(conn, sql, params);
    return {std::move(read.columns), std::move(read.rows)};
}

// The columns both saves write, in the order of the values below.
const char *const kSharedColumns[] = {"用户检索码", "用户简称", "单位法人", "性质", "联系电话", "开户银行", "帐号",
                                      "税号", "负责分公司", "邮编", "省", "市", "单位分类", "行业特点", "地址"};

// Values for kSharedColumns, position by position. Adding or moving a column means changing both
// lists alike, or texts land in the wrong columns. Name, code and credit are left out because the
// two saves handle them differently.
QVariantList shared_values(const Card &c)
{
    QVariantList v;
    for (const QString *s : {&c.searchCode, &c.shortName, &c.legalPerson, &c.kind, &c.phone, &c.bank, &c.account,
                             &c.taxNo, &c.branch, &c.postcode, &c.province, &c.city, &c.category, &c.industry,
                             &c.address})
        v << s->trimmed();
    return v;
}

} // namespace

CardList list_cards(db::Connection &conn)
{
    return read_list(conn, QStringLiteral("select * from v_yhda order by 用户编码"), QVariantList());
}

CardList search_cards(db::Connection &conn, const QString &searchText)
{
    // A "%" or "_" typed is part of the search code, as in the counterparty list.
    return read_list(conn,
                     QStringLiteral("select * from v_yhda where 用户检索码 like ?") + QLatin1String(db::kLikeEscape)
                         + QStringLiteral(" order by 用户编码"),
                     {db::like_prefix(searchText.trimmed())});
}

QString propose_card_code(db::Connection &conn)
{
    // Counts all cards, whatever their organisation: with 41 cards and the organisation code "01"
    // the proposal is "01" + "000042". save_new_card still tests the code it is given.
    const int cards = conn.scalar(QStringLiteral("select count(*) from t_yhda")).toInt();
    return shell::app().login.orgCode + QStringLiteral("%1").arg(cards + 1, 6, 10, QLatin1Char('0'));
}

std::optional<Card> load_card(db::Connection &conn, const QString &codeCellText)
{
    db::Recordset rs;
    // The order by ID decides which card is shown when a code occurs more than once.
    rs.open(QStringLiteral("select * from t_yhda where 用户编码=? order by ID"), conn, db::Recordset::Lock::ReadOnly,
            {codeCellText.trimmed()});
    if (rs.eof()) {
        rs.close();
        return std::nullopt;
    }
    // Reads from the open recordset, so the card must be filled before rs is closed.
    auto t = [&](const char *column) { return rs.text(QString::fromUtf8(column)).trimmed(); };
    // Filled by position: the order of the columns here has to follow the order of the fields in
    // Card.
    Card c{t("用户名称"), t("用户编码"), t("用户检索码"), t("用户简称"), t("单位法人"), t("性质"),
           t("联系电话"), t("开户银行"), t("帐号"),     t("税号"),     t("信用等级"), t("负责分公司"),
           t("邮编"),     t("省"),       t("市"),       t("单位分类"), t("行业特点"), t("地址")};
    rs.close();
    return c;
}

namespace {

db::Outcome missing()
{
    return db::Outcome::refused(QString::fromUtf8(kCardMissingField), QString::fromUtf8(kCardTip), platform::Icon::None);
}

// The boxes whose texts go into indexed columns.
db::Outcome too_long_in(const Card &card)
{
    const QString bad = common::too_long_text({{QStringLiteral("用户名称"), card.name},
                                               {QStringLiteral("用户编码"), card.code},
                                               {QStringLiteral("性质"), card.kind},
                                               {QStringLiteral("负责分公司"), card.branch}});
    // Here done() only means "go on": the callers test ok() and return the outcome only when it is
    // a refusal.
    return bad.isEmpty() ? db::Outcome::done() : shell::unstorable(bad);
}

db::Outcome saved()
{
    return db::Outcome::done(QString::fromUtf8(kCardSaved), QStringLiteral("系统"), platform::Icon::Information);
}

// Recorded under the window's caption: these writes have no audit event of their own.
const shell::WriteFailure kFailure{QStringLiteral("%1"), QStringLiteral("系统提示！"), platform::Icon::Critical,
                                   QStringLiteral("用户档案")};

} // namespace

db::Outcome save_new_card(db::Connection &conn, const Card &card)
{
    // Six boxes are required for a new card; modify_card asks for only three of them.
    if (card.name.isEmpty() || card.code.isEmpty() || card.searchCode.isEmpty() || card.shortName.isEmpty()
        || card.legalPerson.isEmpty() || card.kind.isEmpty())
        return missing();
    // Stored as a number, so an empty credit box becomes 0.
    const double credit = common::leading_number(card.credit.trimmed());
    if (const QString bad = common::out_of_range_text({{QStringLiteral("信用等级"), credit}}); !bad.isEmpty())
        return shell::unstorable(bad);
    if (db::Outcome refused = too_long_in(card); !refused.ok())
        return refused;
    const QString code = card.code.trimmed();
    return shell::run_write(conn, kFailure, [&] {
        // A code already in use is refused with an empty text, and nothing is inserted.
        if (conn.scalar(QStringLiteral("select count(*) from t_yhda where 用户编码=?"), {code}).toInt() > 0)
            return db::Outcome::refused({});
        // These three must stay in the order in which values starts below, since the shared
        // columns follow them in both lists.
        QStringList columns{QStringLiteral("用户名称"), QStringLiteral("用户编码"), QStringLiteral("信用等级")};
        for (const char *c : kSharedColumns)
            columns << QString::fromUtf8(c);
        // A new card's name gets a dash and the first two characters of the signed-in
        // organisation's name: "ABC" saved under "北京分公司" becomes "ABC-北京".
        const QString name =
            card.name.trimmed() + QLatin1Char('-') + shell::app().login.orgName.trimmed().left(2);
        QVariantList values{name, code, credit};
        values << shared_values(card);
        // One question mark is made for each column, here 3 + 15 = 18, so the statement follows
        // when kSharedColumns grows.
        conn.execute(QStringLiteral("insert into t_yhda (") + columns.join(QStringLiteral(", "))
                         + QStringLiteral(") values (") + QStringList(columns.size(), QStringLiteral("?")).join(u',')
                         + QLatin1Char(')'),
                     values);
        return saved();
    });
}

db::Outcome modify_card(db::Connection &conn, const Card &card)
{
    if (card.name.isEmpty() || card.code.isEmpty() || card.searchCode.isEmpty())
        return missing();
    if (db::Outcome refused = too_long_in(card); !refused.ok())
        return refused;
    // The name is written as it stands, because a loaded card already carries the suffix from its
    // first save and would get it twice. Credit is not in the list, so the stored value remains.
    QStringList sets{QStringLiteral("用户名称=?")};
    for (const char *c : kSharedColumns)
        sets << QString::fromUtf8(c) + QStringLiteral("=?");
    // A literal, not a parameter, so it takes no place in values.
    sets << QStringLiteral("传送标记=0");
    QVariantList values{card.name.trimmed()};
    // The code comes last because its question mark stands in the where clause: 1 name, 15 shared
    // values and the code make 17. It only selects the row and is never rewritten.
    values << shared_values(card) << card.code.trimmed();
    return shell::run_write(conn, kFailure, [&] {
        // Codes are not unique: like the card's own lookup, only the first row changes.
        const int n = conn.execute(QStringLiteral("update t_yhda set ") + sets.join(QStringLiteral(", "))
                                       + QStringLiteral(" where ID=(select ID from t_yhda where 用户编码=? "
                                                        "order by ID limit 1)"),
                                   values);
        // With an unknown code the subquery yields null, which equals no ID, so 0 rows change.
        if (n != 1)
            return db::Outcome::notFound(QString::fromUtf8(kCardNoRecord), QString::fromUtf8(kCardTip),
                                         platform::Icon::None);
        return saved();
    });
}

} // namespace masterdata
