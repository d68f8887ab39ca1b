/*
 * Reads and maintains the organisation units in t_jgsz and works out the next code for a kind. A
 * proposal only reads the table and reserves nothing; the code enters the table when it is passed
 * to add_org_unit as text. Adding and modifying take the same path: the empty-field check, the
 * length check, then one statement inside run_write. Values are trimmed when they are bound and
 * again when they are read.
 */
#include "masterdata/orgunits.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace masterdata {

namespace {

bool any_empty(const QString &name, const QString &code, const QString &kind, const QString &description)
{
    return name.isEmpty() || code.isEmpty() || description.isEmpty() || kind.isEmpty();
}

// A code of the kind's own numbering: its digit and three more.
bool is_kind_code(const QString &code, QChar digit)
{
    // The size test comes first, so code[0] is not read from an empty string.
    if (code.size() != 4 || code[0] != digit)
        return false;
    // Comparing with 0 to 9 directly keeps out digits of other scripts, so the later toInt gets
    // plain ASCII digits.
    for (QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::vector<OrgUnitRow> list_org_units(db::Connection &conn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select 机构名称,机构编码,机构性质,机构说明 from t_jgsz  order by 机构编码"), conn);
    std::vector<OrgUnitRow> rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.text(QStringLiteral("机构名称")).trimmed(), rs.text(QStringLiteral("机构编码")).trimmed(),
                        rs.text(QStringLiteral("机构性质")).trimmed(), rs.text(QStringLiteral("机构说明")).trimmed()});
    rs.close();
    return rows;
}

// Takes the greatest code that follows the kind's numbering and adds one. For 分公司 (index 1, digit
// 2) with 2001, 2007 and 1009 stored, 1009 is passed over and 2008 is proposed.
OrgCodeProposal propose_org_code(db::Connection &conn, const QString &kindText)
{
    OrgCodeProposal p;
    const qsizetype k = kOrgKinds.indexOf(kindText);
    if (k < 0)
        return p;
    // The position in kOrgKinds fixes the digit: index 0 gives 1, index 1 gives 2. Reordering the
    // list would renumber the kinds, and a tenth kind would have no digit.
    const QChar digit(char16_t(u'1' + k));

    db::Recordset rs;
    rs.open(QStringLiteral("select 机构编码 from t_jgsz where 机构性质=?"), conn, db::Recordset::Lock::ReadOnly,
            {kOrgKinds[k]});
    QString greatest;
    for (; !rs.eof(); rs.moveNext()) {
        // Codes that pass is_kind_code all have four digits, so comparing them as text gives the
        // same order as comparing them as numbers.
        const QString code = rs.text(QStringLiteral("机构编码")).trimmed();
        if (is_kind_code(code, digit) && code > greatest)
            greatest = code;
    }
    rs.close();

    if (greatest.isEmpty()) {
        p.outcome = OrgProposalOutcome::Proposed;
        p.code = digit + QStringLiteral("001");
        return p;
    }
    // The successor is tested again because adding one can leave the kind's range: 1999 becomes
    // 2000, which does not start with 1, so the result is UsedUp.
    const QString next = QString::number(greatest.toInt() + 1);
    if (!is_kind_code(next, digit)) {
        p.outcome = OrgProposalOutcome::UsedUp;
        return p;
    }
    p.outcome = OrgProposalOutcome::Proposed;
    p.code = next;
    return p;
}

namespace {

// A refusal under the window's title, with the information icon unless the caller passes another,
// as modify_org_unit does for an empty field.
db::Outcome tip(const char *text, platform::Icon icon = platform::Icon::Information)
{
    return db::Outcome::refused(QString::fromUtf8(text), QString::fromUtf8(kOrgTitle), icon);
}

// The refusal of a name or code too long for its index; Done when both fit.
db::Outcome too_long_in(const QString &name, const QString &code)
{
    const QString bad =
        common::too_long_text({{QStringLiteral("机构名称"), name}, {QStringLiteral("机构编码"), code}});
    return bad.isEmpty() ? db::Outcome::done() : shell::unstorable(bad);
}

// Recorded under the window's caption: these writes have no audit event of their own.
const shell::WriteFailure kFailure{QStringLiteral("%1"), QString::fromUtf8(kOrgFailureTitle), platform::Icon::Critical,
                                   QStringLiteral("机构管理")};

} // namespace

db::Outcome add_org_unit(db::Connection &conn, const QString &nameText, const QString &codeText,
                         const QString &kindText, const QString &descriptionText)
{
    if (any_empty(nameText, codeText, kindText, descriptionText))
        return tip(kOrgEmptyField);
    if (db::Outcome refused = too_long_in(nameText, codeText); !refused.ok())
        return refused;
    return shell::run_write(conn, kFailure, [&] {
        conn.execute(QStringLiteral("insert into t_jgsz (机构名称, 机构编码, 机构性质, 机构说明) values (?, ?, ?, ?)"),
                     {nameText.trimmed(), codeText.trimmed(), kindText.trimmed(), descriptionText.trimmed()});
        return db::Outcome::done(QString::fromUtf8(kOrgSaved), QString::fromUtf8(kOrgTitle), platform::Icon::Information);
    });
}

db::Outcome modify_org_unit(db::Connection &conn, const QString &nameText, const QString &codeText,
                            const QString &kindText, const QString &descriptionText)
{
    if (any_empty(nameText, codeText, kindText, descriptionText))
        return tip(kOrgEmptyField, platform::Icon::None);
    if (db::Outcome refused = too_long_in(nameText, codeText); !refused.ok())
        return refused;
    return shell::run_write(conn, kFailure, [&] {
        // The code only finds the row and is not changed itself. The subselect picks the lowest ID
        // among rows sharing the code, so further rows with that code stay as they are. 传送标记 goes
        // back to 0 with the same statement.
        const int n = conn.execute(
            QStringLiteral("update t_jgsz set 机构名称=?, 机构性质=?, 机构说明=?, 传送标记=0 "
                           "where ID=(select ID from t_jgsz where 机构编码=? order by ID limit 1)"),
            {nameText.trimmed(), kindText.trimmed(), descriptionText.trimmed(), codeText.trimmed()});
        // With no row of that code the subselect yields NULL, which equals no ID, so the count is
        // 0.
        if (n != 1)
            return db::Outcome::notFound(QString::fromUtf8(kOrgNotFound), QString::fromUtf8(kOrgTitle),
                                         platform::Icon::Information);
        return db::Outcome::done(QString::fromUtf8(kOrgModified), QString::fromUtf8(kOrgTitle),
                                 platform::Icon::Information);
    });
}

} // namespace masterdata
