#pragma once
// The work of the rights administration window without the window: the staff
// and group lists, the rights catalogue as a tree, and the saving of right
// lists for a user or a named group. Lists go in and come out readable; the
// scrambled form stays inside.
#include "db/outcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
}

namespace shell {

// "机构名称/人员名称.NNN" per staff row, in table order; what follows the
// last point is the user number.
QStringList staff_rights_items(db::Connection &conn);
// Trimmed group names, sorted.
QStringList right_group_names(db::Connection &conn);

struct CatalogueGroup {
    QString name;            // the group node's text
    QStringList rightTexts;  // "权限.编号" per right, ordered by 编号
};
// The catalogue's groups (in the order the database returns them) with their rights.
QList<CatalogueGroup> rights_catalogue(db::Connection &conn);

// The user number of a staff item: what follows its last point.
QString staff_item_number(const QString &item);

// The readable list of a user or group when exactly one row holds it.
std::optional<QString> user_right_list(db::Connection &conn, const QString &userNumber);
std::optional<QString> group_right_list(db::Connection &conn, const QString &groupName);

// Whether a node is shown ticked for a list: the last four characters of its
// trimmed text occur in the list.
bool right_node_ticked(const QString &nodeText, const QString &list);

// Saving a user's list for the user whose number is 007 needs the access code.
bool rights_save_needs_code(const QString &userNumber);
bool rights_save_code_matches(const QString &entry);

// One transaction: the user ends with exactly one row holding the list, and
// the audit record "权限录入" ("分配权限完成！") / "权限修改" ("修改权限完成！") is
// written with it. A failure is recorded as "权限录入错误！".
db::Outcome save_user_rights(db::Connection &conn, const QString &userNumber, const QString &list,
                             const QString &signedInName);

inline constexpr const char *kGroupExists = "此权限组已存在，没有保存！";
inline constexpr const char *kGroupNotFound = "没有此权限组，没有修改！";
inline constexpr const char *kGroupNotFoundDelete = "没有此权限组，没有删除！";

// Adds the group with "权限组录入" ("权限组已保存！"); a group of that name is
// refused (kGroupExists).
db::Outcome add_right_group(db::Connection &conn, const QString &name, const QString &list,
                            const QString &signedInName);
// Stores the list into the one group of that name with "权限组修改"
// ("权限组已修改！"); not exactly one: NotFound (kGroupNotFound).
db::Outcome update_right_group(db::Connection &conn, const QString &name, const QString &list,
                               const QString &signedInName);
// "权限组删除！"; no such group: NotFound (kGroupNotFoundDelete).
// A failure of the three group writes is recorded as "权限操作错误！".
db::Outcome delete_right_group(db::Connection &conn, const QString &name, const QString &signedInName);

} // namespace shell
