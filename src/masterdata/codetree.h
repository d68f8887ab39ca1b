#pragma once
// The four-level segmented-code trees of products (pc_cp) and customer
// classes (pc_yhda): the tree by level, the code proposed for a new child and
// the append. A code is four digit segments joined by "."; trailing zero
// segments give its level. Tree nodes carry only the name, so names are
// unique in both tables.
#include "db/outcome.h"

#include <QString>
#include <array>
#include <vector>

namespace db {
class Connection;
}

namespace masterdata {

// Operation rights the windows test before saving.
inline constexpr const char *kRightProductSave = "1028I";
inline constexpr const char *kRightUserClassSave = "1017";

inline constexpr const char *kProductRootText = "产品";
inline constexpr const char *kUserClassRootText = "用户";

inline constexpr const char *kProductSaved = "产品已保存！";
inline constexpr const char *kProductNotSaved = "产品没有能保存，请重做！";
inline constexpr const char *kUserClassSaved = "用户档案已保存！";
inline constexpr const char *kUserClassNotSaved = "用户档案没有能保存，请重做！";
inline constexpr const char *kDuplicateNodeName = "此名称已存在，名称不能相同！";
// What the proposal's information box says when it cannot run.
inline constexpr const char *kNoNodeSelected = "请先选择一个节点！";
inline constexpr const char *kNodeCodeInvalid = "所选节点的编码第一段为零，无法增加下级！";

enum class CodeTable { Product, UserClass };

struct CodeScheme {
    CodeTable table = CodeTable::Product;
    std::array<qint16, 4> widths{};
};

// The schemes with the program-wide widths read from x_sys at start.
CodeScheme product_scheme();
CodeScheme user_class_scheme();

QString code_table_name(CodeTable table);   // "pc_cp" / "pc_yhda"
QString code_root_text(CodeTable table);    // "产品" / "用户"
// The first w characters of "0000000000000".
QString zero_segment(qint16 width);

struct CodeTreeNode {
    QString name;  // trimmed 名称; the root's text for the root
    int level = 0; // 0 root, 1..4 by code shape
    std::vector<CodeTreeNode> children;
    QString code;  // trimmed 编码; empty for the root
};

// The whole tree under its root, siblings in the table's order. A row shows
// only under an existing parent row; a code that fits none of the four
// shapes does not show.
CodeTreeNode build_code_tree(db::Connection &conn, const CodeScheme &scheme);

// SQL LIKE as SQLite applies it ('%', '_', ASCII case folded), so the tree's
// level rules can run on rows read once.
bool sql_like(const QString &text, const QString &pattern);

enum class ProposalOutcome {
    Proposed,
    NameNotUnique,   // the node's name matches no row or several (rowsFound)
    FirstSegmentZero, // the selected row's code cannot have children
    FinalNode,       // a level-4 node: no proposal, no message
};

struct ChildCodeProposal {
    ProposalOutcome outcome = ProposalOutcome::Proposed;
    QString code;
    // The proposal is a level-4 code: the product window ticks its
    // "是否是最终产品" box by it; the class window leaves its box to the user.
    bool childIsFinal = false;
    int rowsFound = 0;
};

// selectedNodeText is the selected node's text; the root is recognised by
// its text, so a row named like the root is taken for the root. Children
// are counted, not numbered: gaps give a code that exists already.
ChildCodeProposal propose_child_code(db::Connection &conn, const CodeScheme &scheme,
                                     const QString &selectedNodeText);

inline constexpr const char *kNodeTitle = "提示！";

// Appends a category, product or class with the boxes' texts as typed
// (kProductSaved / kUserClassSaved). Products need name and mnemonic, classes
// only a name: an empty one is refused without a word; a name in use is
// refused (kDuplicateNodeName); a failure says kProductNotSaved /
// kUserClassNotSaved. isFinal writes 属性 = 1; otherwise 属性 keeps its
// default.
db::Outcome save_code_node(db::Connection &conn, CodeTable table, const QString &codeText,
                           const QString &nameText, const QString &mnemonicText, bool isFinal);

} // namespace masterdata
