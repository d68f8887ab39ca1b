#pragma once
// Staff members, who are the system's users: the list, the staff-code
// proposal by organisation, adding and changing a member. A stored password
// is never read back: the window's password box starts empty, and leaving it
// empty on a change keeps the stored password.
#include "db/outcome.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace masterdata {

inline constexpr const char *kRightStaffAdd = "1028G";
inline constexpr const char *kRightStaffModify = "1028H";

inline constexpr const char *kStaffEmptyField = "不能有空!";
inline constexpr const char *kStaffSaved = "你已经完成保存!";
inline constexpr const char *kStaffModified = "数据已修改!";
// Sign-in refuses a login that two rows carry, locking both out.
inline constexpr const char *kStaffDuplicateLogin = "此登录号已被其他人员使用，请换一个登录号！";
inline constexpr const char *kStaffNotModified = "此人员不存在或不允许修改，数据没有修改！";
// A login of blanks would be stored empty and could never sign in.
inline constexpr const char *kStaffBlankLogin = "登录号不能只有空格，请输入登录号！";
inline constexpr const char *kStaffEmptyTitle = "系统提示!";
inline constexpr const char *kStaffTitle = "系统提示！";
inline constexpr const char *kStaffModifiedTitle = "提示!";

// Audit events.
inline constexpr const char *kLogStaffAdded = "人员增加";
inline constexpr const char *kLogStaffModified = "人员修改";

// The class list, top to bottom.
inline const QStringList kStaffUserClasses{QStringLiteral("系统用户"), QStringLiteral("一般用户")};

struct StaffRow {
    qint64 id = 0;
    QString name;      // 人员名称
    QString login;
    QString staffCode; // 人员编码
    QString orgName;   // 机构名称
    QString orgCode;   // 机构编码
    QString userClass; // 系统权限
};

// Every row by ID, values trimmed, without the row of the lowest ID (the
// built-in administrator), which the window never shows.
std::vector<StaffRow> list_staff(db::Connection &conn);

struct StaffCodeProposal {
    QString orgCode;   // the chosen organisation's code: the window keeps it for the save
    QString staffCode; // organisation code + serial
};

// orgNameText is the organisation box's text after a choice from its list.
// nullopt when no organisation has that name: nothing changes. The serial is
// one more than the greatest code of the staff carrying that organisation
// name; gaps are not filled.
std::optional<StaffCodeProposal> propose_staff_code(db::Connection &conn, const QString &orgNameText);

// The boxes as typed.
struct StaffInput {
    QString name;      // Text(0)
    QString staffCode; // Text(1)
    QString password;  // Text(2)
    QString userClass; // Text(3)
    QString login;     // Text(4)
    QString orgName;   // Combo(0)
    QString orgCode;   // the window's organisation code
};

// Adds a member with the password hashed; writes "人员增加" in the same
// transaction (kStaffSaved). Every box must hold something (kStaffEmptyField),
// the login more than blanks (kStaffBlankLogin), and no other row may sign in
// with it (kStaffDuplicateLogin).
db::Outcome add_staff(db::Connection &conn, const StaffInput &input);

// Changes the member whose ID the hidden box holds and writes "人员修改"
// (kStaffModified). An empty password keeps the stored one. No such row, or
// the row whose login is "sys", which is never changed: NotFound
// (kStaffNotModified).
db::Outcome modify_staff(db::Connection &conn, const QString &idText, const StaffInput &input);

} // namespace masterdata
