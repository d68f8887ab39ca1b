#pragma once
// The three pick-list name tables (units, cost items, bill kinds): one engine,
// the table and its texts chosen by kind from a fixed list, never from input.
// Reading throws db::Error on a database failure; writes return their outcome.
#include "db/outcome.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace masterdata {

enum class NameList { Units, CostItems, BillKinds };

inline constexpr const char *kRightNameLists = "1028M";
inline constexpr const char *kNameListTitle = "系统提示！";
inline constexpr const char *kNameListEmpty = "请选择！";
inline constexpr const char *kBillKindNote = "除基本的票据种类之外，可以添加新的。";

struct NameListSpec {
    const char *form;            // qm_b_dw, qm_b_fyxm, qm_b_pjxm
    const char *caption;
    const char *table;
    const char *column;
    const char *menuRight;
    const char *duplicate;       // shown without a title of its own
    const char *saved;
    const char *savedTitle;      // "" = the program title
    const char *deleteQuestion;  // Yes/No, title kNameListTitle
    const char *deleted;         // "" = no message after a delete
    bool keepTextAfterDelete;
    const char *notFound;        // delete of a name that is not stored; no title
};

inline constexpr NameListSpec kNameLists[] = {
    {"qm_b_dw", "单位维护", "qm_b_dw", "单位名称", "2621", "单位名称已有！", "单位名称保存！", "",
     "如果此单位已有单子输入，会有影响！是否要继续？", "", false, "没有此单位名称！"},
    {"qm_b_fyxm", "费用维护", "qm_b_fyxm", "费用名称", "2615", "费用名称已有！", "费用名称保存！", "系统提示",
     "如果此类费用已有单子输入，会有影响！是否要继续？", "费用名称删除！", true, "没有此费用名称！"},
    {"qm_b_pjxm", "票据维护", "qm_b_pjxm", "票据名称", "2614", "票据名称已有！", "票据名称保存！", "系统提示",
     "如果此类票据已有单子输入，会有影响！是否要继续？", "", false, "没有此票据名称！"},
};

const NameListSpec &name_list_spec(NameList list);

// Stored names, trimmed, in the order they were added.
QStringList list_names(db::Connection &conn, NameList list);

// Adds the trimmed text (spec.saved). An empty text is refused without a
// word, one already stored with spec.duplicate.
db::Outcome add_name(db::Connection &conn, NameList list, const QString &typed);
// Deletes the rows holding the trimmed text (spec.deleted, which may be
// empty); none: NotFound (spec.notFound); an empty text: kNameListEmpty.
db::Outcome delete_name(db::Connection &conn, NameList list, const QString &typed);

} // namespace masterdata
