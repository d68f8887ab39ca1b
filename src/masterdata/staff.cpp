/*
 * Keeps the table t_rybm: lists its members, proposes a code for a new one, and adds or changes
 * one. Both writes test the input first, then run the login check, the row write and the audit
 * entry inside one run_write call, so the entry goes through the same connection as the change it
 * describes. propose_staff_code only reads; its result reaches the table when the caller passes it
 * back in a StaffInput.
 */
#include "masterdata/staff.h"

#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/passwords.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace masterdata {

namespace {

// Another row (any row when exceptId is 0) that already signs in with this login.
bool login_taken(db::Connection &conn, const QString &login, qint64 exceptId)
{
    return conn.scalar(QStringLiteral("select count(*) from t_rybm where login=? and ID<>?"), {login, exceptId})
               .toInt()
           > 0;
}

// The signed-in user, a slash, then the member concerned: user A changing member B is logged as
// "A/B".
QString audit_detail(const StaffInput &in)
{
    return shell::app().login.userName + QLatin1Char('/') + in.name.trimmed();
}

} // namespace

std::vector<StaffRow> list_staff(db::Connection &conn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select id,人员名称,login,人员编码,机构名称,机构编码,系统权限 from t_rybm order by id"), conn);
    std::vector<StaffRow> rows;
    // Skipping by position works only because the query sorts by id; the eof test keeps an empty
    // table from being moved past its end.
    if (!rs.eof())
        rs.moveNext(); // the administrator's row
    for (; !rs.eof(); rs.moveNext()) {
        rows.push_back({rs.value(0).toLongLong(), rs.text(QStringLiteral("人员名称")).trimmed(),
                        rs.text(QStringLiteral("login")).trimmed(), rs.text(QStringLiteral("人员编码")).trimmed(),
                        rs.text(QStringLiteral("机构名称")).trimmed(), rs.text(QStringLiteral("机构编码")).trimmed(),
                        rs.text(QStringLiteral("系统权限")).trimmed()});
    }
    rs.close();
    return rows;
}

std::optional<StaffCodeProposal> propose_staff_code(db::Connection &conn, const QString &orgNameText)
{
    const QString orgName = orgNameText.trimmed();
    db::Recordset rs;
    rs.open(QStringLiteral("select 机构编码 from t_jgsz where 机构名称=?"), conn, db::Recordset::Lock::ReadOnly,
            {orgName});
    // An unknown organisation ends here, before any staff row is read.
    if (rs.eof()) {
        rs.close();
        return std::nullopt;
    }
    StaffCodeProposal p;
    p.orgCode = rs.text(QStringLiteral("机构编码")).trimmed();
    rs.close();

    // The name is a LIKE pattern here: the serial continues the numbers counted this way.
    rs.open(QStringLiteral("select 人员编码 from t_rybm where 机构名称 like ?"), conn, db::Recordset::Lock::ReadOnly,
            {orgName});
    if (rs.eof()) {
        p.staffCode = p.orgCode + QStringLiteral("0001");
    } else {
        // Codes are compared as text, which agrees with number order while they share one prefix
        // and length.
        QString greatest = rs.text(QStringLiteral("人员编码")).trimmed();
        for (rs.moveNext(); !rs.eof(); rs.moveNext())
            greatest = qMax(greatest, rs.text(QStringLiteral("人员编码")).trimmed());
        // Only the last four characters count as the serial: "01020007" gives 7 + 1 = 8, formatted
        // "0008" and put after the code read from t_jgsz, not after the prefix of the old staff
        // code.
        const double serial = common::leading_number(QStringView(greatest).right(4)) + 1;
        p.staffCode = p.orgCode + common::format_number(serial, u"0000");
    }
    rs.close();
    return p;
}

namespace {

db::Outcome tell(const char *text, const char *title = kStaffTitle, platform::Icon icon = platform::Icon::Information)
{
    return db::Outcome::refused(QString::fromUtf8(text), QString::fromUtf8(title), icon);
}

// What both writes refuse before anything is read.
bool blank_login(const StaffInput &in)
{
    // Both writes store the login trimmed, so the test has to look at the trimmed text.
    return in.login.trimmed().isEmpty();
}

// The event is the same constant that the write hands to write_log, so a failed and a successful
// attempt carry one name.
shell::WriteFailure failure(const char *event)
{
    return {QStringLiteral("%1"), QString::fromUtf8(kStaffTitle), platform::Icon::Critical, QString::fromUtf8(event)};
}

} // namespace

db::Outcome add_staff(db::Connection &conn, const StaffInput &in)
{
    // Tests the text untrimmed, so an empty login gets this message and a login of spaces gets the
    // next one.
    if (in.name.isEmpty() || in.staffCode.isEmpty() || in.password.isEmpty() || in.userClass.isEmpty()
        || in.login.isEmpty())
        return tell(kStaffEmptyField, kStaffEmptyTitle);
    if (blank_login(in))
        return tell(kStaffBlankLogin);
    if (const QString bad = common::too_long_text({{QStringLiteral("登录号"), in.login}}); !bad.isEmpty())
        return shell::unstorable(bad);
    return shell::run_write(conn, failure(kLogStaffAdded), [&] {
        // An exceptId of 0 spares no existing member, as the new row has no ID yet.
        if (login_taken(conn, in.login.trimmed(), 0))
            return tell(kStaffDuplicateLogin);
        // The password exactly as typed: sign-in compares it so.
        conn.execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 人员暗码, 机构名称, 机构编码, 系统权限) "
                                    "values (?, ?, ?, ?, ?, ?, ?)"),
                     {in.name.trimmed(), in.login.trimmed(), in.staffCode.trimmed(), shell::hash_password(in.password),
                      in.orgName.trimmed(), in.orgCode.trimmed(), in.userClass.trimmed()});
        shell::write_log(conn, QString::fromUtf8(kLogStaffAdded), audit_detail(in), 0);
        return db::Outcome::done(QString::fromUtf8(kStaffSaved), QString::fromUtf8(kStaffTitle),
                                 platform::Icon::Information);
    });
}

db::Outcome modify_staff(db::Connection &conn, const QString &idText, const StaffInput &in)
{
    const auto notFound = [] {
        return db::Outcome::notFound(QString::fromUtf8(kStaffNotModified), QString::fromUtf8(kStaffModifiedTitle),
                                     platform::Icon::None);
    };
    bool ok = false;
    // The whole text must be a number: "12" goes on, while "12a" or an empty box ends as not found
    // without a query.
    const qint64 id = idText.trimmed().toLongLong(&ok);
    if (!ok || !common::integer_key(double(id)))
        return notFound();
    if (blank_login(in))
        return tell(kStaffBlankLogin);
    return shell::run_write(conn, failure(kLogStaffModified), [&] {
        db::Recordset rs;
        rs.open(QStringLiteral("select login from t_rybm where ID=?"), conn, db::Recordset::Lock::ReadOnly, {id});
        // The count is tested first, so the login is read only when there is exactly one row.
        const bool protectedRow = rs.recordCount() != 1 || rs.text(QStringLiteral("login")).trimmed() == u"sys";
        rs.close();
        if (protectedRow)
            return notFound();
        // The member's own row is left out of the count, so saving with an unchanged login is not
        // taken for a duplicate.
        if (login_taken(conn, in.login.trimmed(), id))
            return tell(kStaffDuplicateLogin);
        // The password column is absent on purpose: it is touched only by set_password below.
        // Every change also puts 传送标记 back to 0.
        conn.execute(QStringLiteral("update t_rybm set 人员名称=?, login=?, 人员编码=?, 机构名称=?, 机构编码=?, "
                                    "系统权限=?, 传送标记=0 where ID=?"),
                     {in.name.trimmed(), in.login.trimmed(), in.staffCode.trimmed(), in.orgName.trimmed(),
                      in.orgCode.trimmed(), in.userClass.trimmed(), id});
        // Not trimmed: a password of spaces is a password and replaces the stored one.
        if (!in.password.isEmpty())
            shell::set_password(conn, id, in.password);
        // Logged last, so a refusal above returns without an entry.
        shell::write_log(conn, QString::fromUtf8(kLogStaffModified), audit_detail(in), 0);
        return db::Outcome::done(QString::fromUtf8(kStaffModified), QString::fromUtf8(kStaffModifiedTitle),
                                 platform::Icon::None);
    });
}

} // namespace masterdata
