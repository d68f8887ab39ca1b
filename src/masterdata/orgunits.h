#pragma once
// Organisation units (t_jgsz): the list, the code proposal by kind, adding a
// unit and changing its name, kind and description. A unit's code prefixes
// every document number its staff create, so a proposal never leaves its
// kind's digit.
#include "db/outcome.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace masterdata {

inline constexpr const char *kRightOrgAdd = "1028E";
inline constexpr const char *kRightOrgModify = "1028F";

inline constexpr const char *kOrgEmptyField = "不能为空!";
inline constexpr const char *kOrgSaved = "数据已保存!";
inline constexpr const char *kOrgModified = "数据已修改!";
inline constexpr const char *kOrgNotFound = "没有此机构编码的机构，数据没有修改！";
inline constexpr const char *kOrgCodesUsedUp = "此机构性质的编码已用完，不能再增加！";
inline constexpr const char *kOrgTitle = "系统提示!";
inline constexpr const char *kOrgFailureTitle = "系统提示！";

// The kinds the box lists; only these propose a code.
inline const QStringList kOrgKinds{QStringLiteral("部门"), QStringLiteral("分公司")};

struct OrgUnitRow {
    QString name;        // 机构名称
    QString code;        // 机构编码
    QString kind;        // 机构性质
    QString description; // 机构说明
};

// Every unit by code, values trimmed.
std::vector<OrgUnitRow> list_org_units(db::Connection &conn);

enum class OrgProposalOutcome {
    NoProposal, // a kind that is not in the list: the code box stays as it is
    Proposed,
    UsedUp,     // kOrgCodesUsedUp: the kind's three digits are spent
};

struct OrgCodeProposal {
    OrgProposalOutcome outcome = OrgProposalOutcome::NoProposal;
    QString code;
};

// The kind digit and the next serial after the greatest code of the kind
// that carries the kind's digit; digit + "001" for the first unit.
OrgCodeProposal propose_org_code(db::Connection &conn, const QString &kindText);

// The boxes as typed: Text(0) name, Text(1) code, Combo kind, Text(2)
// description; each must hold something (kOrgEmptyField). Adds the unit
// (kOrgSaved).
db::Outcome add_org_unit(db::Connection &conn, const QString &nameText, const QString &codeText,
                         const QString &kindText, const QString &descriptionText);
// Finds the unit by the code box and changes the first row of that code
// (kOrgModified); no unit of that code: NotFound (kOrgNotFound).
db::Outcome modify_org_unit(db::Connection &conn, const QString &nameText, const QString &codeText,
                            const QString &kindText, const QString &descriptionText);

} // namespace masterdata
