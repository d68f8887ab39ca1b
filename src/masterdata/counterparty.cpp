/*
 * Maintains the counterparty rows of t_yhda: proposes codes, loads and saves a card, runs the list
 * queries and deletes a partner that documents no longer name. Insert and update are both built
 * from one pair of parallel lists, columns and values, so a card field is added in both or the
 * statements go wrong. Saves test the card first, then query, write and log inside one
 * shell::run_write callback on the same connection. Documents refer to a partner by name rather
 * than code, so deletion translates the code into names before it looks for them.
 */
#include "masterdata/counterparty.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/like.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace masterdata {

namespace {

// Used both to cut the serial off a code and to pad the new one. The limit 999999 and the first
// serial "000001" in next_counterparty_code are written out for six digits and must change along
// with it.
constexpr int kSerialDigits = 6;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// An invalid date becomes a null QVariant, so a card without an opening date stores NULL instead
// of an empty text.
QVariant date_value(const QDate &d)
{
    return d.isValid() ? QVariant(common::iso_date(d)) : QVariant();
}

// The card's columns in the order of the statements below; the code is not among them.
const QStringList &card_columns()
{
    // These names are joined straight into the SQL text, so they must stay fixed literals. Their
    // order is the contract with card_values: position n here receives value n there, sixteen of
    // each.
    static const QStringList cols = {
        QStringLiteral("用户名称"), QStringLiteral("用户检索码"), QStringLiteral("用户简称"),
        QStringLiteral("单位法人"), QStringLiteral("性质"),       QStringLiteral("邮编"),
        QStringLiteral("地址"),     QStringLiteral("信箱"),       QStringLiteral("负责分公司"),
        QStringLiteral("开户银行"), QStringLiteral("帐号"),       QStringLiteral("税号"),
        QStringLiteral("备注"),     QStringLiteral("联系电话"),   QStringLiteral("期初日期"),
        QStringLiteral("期初余额"),
    };
    return cols;
}

// Follows the order of card_columns, not that of the struct's fields: kind comes fifth here but
// near the end of CounterpartyCard. Swapping two texts would raise no error and would store them
// in each other's columns.
QVariantList card_values(const CounterpartyCard &c)
{
    return {
        c.name.trimmed(),    c.searchCode.trimmed(), c.shortName.trimmed(), c.legalPerson.trimmed(),
        c.kind.trimmed(),    c.postcode.trimmed(),   c.address.trimmed(),   c.email.trimmed(),
        c.branch.trimmed(),  c.bank.trimmed(),       c.account.trimmed(),   c.taxNo.trimmed(),
        c.remark.trimmed(),  c.phone.trimmed(),      date_value(c.openingDate),
        common::leading_number(c.openingBalance),
    };
}

QString audit_detail(const CounterpartyCard &c)
{
    return shell::app().login.userName + QLatin1Char('/') + c.name.trimmed();
}

// Doubles any quote inside the name before wrapping it, so a"b becomes "a""b" and stays one SQL
// identifier.
QString quoted_identifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// Compares exactly, without trimming or folding case; "ZJ" or "zj " counts as a row's code.
bool is_add_mode_key(const QString &key)
{
    return key == s(kAddModeKey);
}

QString delete_question(const QString &codeText)
{
    return QStringLiteral("系统将删除") + codeText.trimmed() +
           QStringLiteral("如果此用户已发生了单据，请不要删除,是否要继续?");
}

QString in_use_message(const QString &name, const QString &document, int documents)
{
    return QStringLiteral("用户“%1”已发生了单据（%2：%3条），不能删除！").arg(name, document).arg(documents);
}

// Takes the highest code beginning with the organisation code, reads its last six characters as a
// number and adds one. With organisation "01" and highest code "01000041", "000041" gives 41 and
// the proposal is "01000042". Nothing is reserved: two callers get the same proposal until one of
// them saves, which is why add_counterparty tests the code again.
std::optional<QString> next_counterparty_code(db::Connection &conn, const QString &orgCode)
{
    const QString org = orgCode.trimmed();
    const QVariant max = conn.scalar(
        QStringLiteral("select max(用户编码) as max_bh from t_yhda where 用户编码 like ?") + QLatin1String(db::kLikeEscape),
        {QString(db::like_escaped(org) + QLatin1Char('%'))});
    // max() over no rows yields NULL, which means the organisation has no code yet.
    if (max.isNull())
        return org + QStringLiteral("000001");
    const qint64 serial = qint64(common::leading_number(max.toString().right(kSerialDigits))) + 1;
    if (serial > 999999)
        return std::nullopt; // a seventh digit would sort below the highest code and repeat forever
    return org + QStringLiteral("%1").arg(serial, kSerialDigits, 10, QLatin1Char('0'));
}

std::optional<CounterpartyCard> load_counterparty(db::Connection &conn, const QString &key)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select * from t_yhda where 用户编码=?"), conn, db::Recordset::Lock::ReadOnly,
            {key.trimmed()});
    // No row and several rows give the same empty result, so the caller cannot tell them apart.
    if (rs.recordCount() != 1) {
        rs.close();
        return std::nullopt;
    }
    // Reads the current row through a reference to rs, so each use has to come before rs.close().
    auto t = [&rs](const char *col) { return rs.text(QString::fromUtf8(col)).trimmed(); };
    CounterpartyCard c;
    c.code = t("用户编码");
    c.name = t("用户名称");
    c.searchCode = t("用户检索码");
    c.shortName = t("用户简称");
    c.legalPerson = t("单位法人");
    c.kind = t("性质");
    c.postcode = t("邮编");
    c.address = t("地址");
    c.email = t("信箱");
    c.branch = t("负责分公司");
    c.bank = t("开户银行");
    c.account = t("帐号");
    c.taxNo = t("税号");
    c.remark = t("备注");
    c.phone = t("联系电话");
    const QVariant balance = rs.value(QStringLiteral("期初余额"));
    // A NULL balance shows as an empty box, which keeps it distinct from a stored 0.
    c.openingBalance = balance.isNull() ? QString() : common::plain_number(balance.toDouble());
    c.openingDate = common::parse_date(t("期初日期"));
    rs.close();
    return c;
}

namespace {

db::Outcome card_warning(const char *text)
{
    return db::Outcome::refused(s(text), s(kCardTitle), platform::Icon::Warning);
}

// The boxes whose texts go into indexed columns.
QString too_long_in(const CounterpartyCard &card)
{
    return common::too_long_text({{QStringLiteral("用户编码"), card.code},
                                  {QStringLiteral("用户名称"), card.name},
                                  {QStringLiteral("性质"), card.kind},
                                  {QStringLiteral("负责分公司"), card.branch}});
}

// Recorded under the audit event of the write, mark 1.
shell::WriteFailure card_failure(const QString &event)
{
    return {QStringLiteral("%1"), {}, platform::Icon::Information, event};
}

} // namespace

// The tests ahead of run_write need no database and return before the write starts; only the test
// for a taken code runs inside it.
db::Outcome add_counterparty(db::Connection &conn, const CounterpartyCard &card)
{
    // Tested as typed: a box of blanks passes and is stored empty.
    if (card.code.isEmpty() || card.name.isEmpty() || card.searchCode.isEmpty() || card.shortName.isEmpty() ||
        card.legalPerson.isEmpty() || card.kind.isEmpty())
        return db::Outcome::refused({});
    // Tests the same leading_number that card_values will store, so the number checked is the
    // number written. An empty result means it is in range.
    if (const QString bad = common::out_of_range_text({{QStringLiteral("期初余款"), common::leading_number(card.openingBalance)}});
        !bad.isEmpty())
        return shell::unstorable(bad);
    if (const QString bad = too_long_in(card); !bad.isEmpty())
        return shell::unstorable(bad);
    // The replacement and follow-up codes are numbered for the organisation logged in, whatever
    // prefix the typed code has.
    const QString org = shell::app().login.orgCode;
    const QString event = QStringLiteral("用户档案增加/应收应付期初");
    return shell::run_write(conn, card_failure(event), [&] {
        // Two cards opened at once are proposed the same code; a second row with it
        // could then be neither changed nor deleted on its own.
        const QString code = card.code.trimmed();
        if (conn.scalar(QStringLiteral("select count(*) from t_yhda where 用户编码=?"), {code}).toInt() > 0) {
            const auto next = next_counterparty_code(conn, org);
            // The outcome carries the new code as its value so the card can show it; when the
            // serials are used up, the text changes to kCodesExhausted and the value is empty.
            return card_warning(next ? kCodeTaken : kCodesExhausted).with(next.value_or(QString()));
        }
        QVariantList params = card_values(card);
        // The insert names 用户编码 ahead of the card columns, so the code has to be the first
        // parameter.
        params.prepend(code);
        // One marker for the code plus one for each card column, seventeen in all.
        QString placeholders = QStringLiteral("?");
        for (int i = 0; i < card_columns().size(); ++i)
            placeholders += QStringLiteral(",?");
        conn.execute(QStringLiteral("insert into t_yhda (用户编码,") + card_columns().join(QLatin1Char(',')) +
                         QStringLiteral(") values (") + placeholders + QLatin1Char(')'),
                     params);
        shell::write_log(conn, event, audit_detail(card), 0);
        // Asked after the insert, so the highest code already includes the new row: saving
        // "01000042" as the organisation's highest returns "01000043".
        return db::Outcome::done(s(kAddSaved), s(kCardTitle), platform::Icon::Information)
            .with(next_counterparty_code(conn, org).value_or(QString()));
    });
}

// Looks the row up by code but updates it by ID, and the code itself is not among the columns set.
// Documents that hold the old name are not touched by a rename.
db::Outcome modify_counterparty(db::Connection &conn, const QString &key, const CounterpartyCard &card)
{
    if (const QString bad = common::out_of_range_text({{QStringLiteral("期初余款"), common::leading_number(card.openingBalance)}});
        !bad.isEmpty())
        return shell::unstorable(bad);
    if (const QString bad = too_long_in(card); !bad.isEmpty())
        return shell::unstorable(bad);
    const QString event = QStringLiteral("用户档案修改/应收应付期初");
    return shell::run_write(conn, card_failure(event), [&] {
        db::Recordset rs;
        rs.open(QStringLiteral("select ID from t_yhda where 用户编码=?"), conn, db::Recordset::Lock::ReadOnly,
                {key.trimmed()});
        const int found = rs.recordCount();
        // The ID is read only when the row is unique, and before the recordset closes.
        const QVariant id = found == 1 ? rs.value(0) : QVariant();
        rs.close();
        // Nothing written, so neither a completion message nor an audit record.
        if (found == 0)
            return db::Outcome::notFound(s(kCardNotFound), s(kCardTitle), platform::Icon::Warning);
        if (found > 1)
            return card_warning(kCardAmbiguous);
        QStringList sets;
        for (const QString &col : card_columns())
            sets.append(col + QStringLiteral("=?"));
        QVariantList params = card_values(card);
        // The ID goes last because its marker in the where clause follows those of the set list.
        params.append(id);
        conn.execute(QStringLiteral("update t_yhda set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where ID=?"),
                     params);
        shell::write_log(conn, event, audit_detail(card), 0);
        return db::Outcome::done(s(kModifySaved), s(kCardTitle), platform::Icon::Information);
    });
}

// Rows of kind 内 appear only in the All view, which has no condition on 性质. All leaves the switch
// and reaches the final query, ordered by name with the code deciding between equal names.
db::QueryRows counterparty_list(db::Connection &conn, CounterpartyView view)
{
    switch (view) {
    case CounterpartyView::Suppliers:
        return db::query_rows(conn, QStringLiteral("select * from v_yhda where 性质=? order by 用户编码"),
                          {s(kKindSupplier)});
    case CounterpartyView::Customers:
        return db::query_rows(conn, QStringLiteral("select * from v_yhda where 性质=? order by 用户编码"),
                          {s(kKindCustomer)});
    case CounterpartyView::All:
        break;
    }
    return db::query_rows(conn, QStringLiteral("select * from v_yhda order by 用户名称,用户编码"));
}

// Markers and parameters grow together: the kind's condition and its value are added in the same
// branch, after the search text. Rows whose 用户检索码 is NULL never match, since LIKE on NULL is not
// true.
db::QueryRows counterparty_search(db::Connection &conn, const QString &searchText, const QString &kindText)
{
    QString sql = QStringLiteral("select * from v_yhda where 用户检索码 like ?") + QLatin1String(db::kLikeEscape);
    QVariantList params{db::like_prefix(searchText.trimmed())};
    if (const QString kind = kindText.trimmed(); !kind.isEmpty()) {
        sql += QStringLiteral(" and 性质=?");
        params << kind;
    }
    return db::query_rows(conn, sql + QStringLiteral(" order by 用户名称,用户编码"), params);
}

// Reads the table itself rather than v_yhda, and sets no order for the rows.
db::QueryRows counterparty_opening_data(db::Connection &conn, bool suppliers)
{
    return db::query_rows(conn, QStringLiteral("select 用户名称,期初日期,期初余额 from t_yhda where 性质=?"),
                      {s(suppliers ? kKindSupplier : kKindCustomer)});
}

db::Outcome delete_counterparty(db::Connection &conn, const QString &codeText)
{
    const QString code = codeText.trimmed();
    if (code.isEmpty())
        return db::Outcome::refused(s(kSelectBeforeDelete), {}, platform::Icon::Information);
    // Recorded under the list window's caption: the delete has no audit event of its own.
    const shell::WriteFailure failure{QStringLiteral("%1"), {}, platform::Icon::Information, QStringLiteral("用户资料")};
    return shell::run_write(conn, failure, [&] {
        // Several rows can share the code and the delete removes them all, so the name of each one
        // has to be checked.
        QStringList names;
        {
            db::Recordset rs;
            rs.open(QStringLiteral("select 用户名称 from t_yhda where 用户编码=?"), conn, db::Recordset::Lock::ReadOnly,
                    {code});
            for (; !rs.eof(); rs.moveNext())
                names.append(rs.text(QStringLiteral("用户名称")).trimmed());
            rs.close();
        }
        if (names.isEmpty())
            return db::Outcome::notFound(s(kDeleteNotFound), {}, platform::Icon::Information);
        names.removeDuplicates();
        for (const QString &name : std::as_const(names)) {
            if (name.isEmpty())
                continue; // a document without a partner does not name this one
            // Documents keep a partner while another counterparty carries the same name.
            const int others = conn.scalar(QStringLiteral("select count(*) from t_yhda where 用户名称=? and "
                                                          "(用户编码 is null or 用户编码<>?)"),
                                           {name, code})
                                   .toInt();
            // Rows without a code count as others too; "<>" alone would drop them, as a comparison
            // with NULL is not true. If codes 01000001 and 01000002 carry the same name, deleting
            // the first finds one other row and skips the document check for that name.
            if (others > 0)
                continue;
            for (const NameLink &link : kNameLinks) {
                const QString table = QString::fromUtf8(link.table);
                const QString column = QString::fromUtf8(link.column);
                // Without this test, a link table that does not exist in this database would make
                // the count query fail and the deletion with it.
                if (!db::dialect::has_column(conn, table, column))
                    continue;
                // Names come from the fixed link list, never from input.
                const int documents = conn.scalar(QStringLiteral("select count(*) from ") + quoted_identifier(table) +
                                                      QStringLiteral(" where ") + quoted_identifier(column) +
                                                      QStringLiteral("=?"),
                                                  {name})
                                          .toInt();
                // The first table with a hit ends the search, so the number is not a total: with 2
                // rows in c_jh and 3 in c_xs, the message reports 2 采购单. Returning here leaves the
                // rows untouched.
                if (documents > 0)
                    return db::Outcome::refused(in_use_message(name, QString::fromUtf8(link.document), documents),
                                                s(kListTitle), platform::Icon::Warning)
                        .with(documents);
            }
        }
        // Reached only when each name is empty, kept by another counterparty or absent from the
        // link tables that exist.
        conn.execute(QStringLiteral("delete from t_yhda where 用户编码=?"), {code});
        return db::Outcome::done();
    });
}

} // namespace masterdata
