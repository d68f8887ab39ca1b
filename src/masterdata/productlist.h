#pragma once
// The product list (pc_cp): all rows or one category's rows for the grid, the
// category tree beside it, and the save of the grid's name, short code and
// stock limits. Reading throws db::Error on a database failure; the save
// returns its outcome.
#include "db/outcome.h"
#include "masterdata/codetree.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QVector>
#include <array>

namespace db {
class Connection;
}

namespace masterdata {

inline constexpr const char *kRightProductListSave = "1028I";
inline constexpr const char *kRightProductListDelete = "1028J";
inline constexpr const char *kMenuProductList = "2604";

inline constexpr const char *kProductTitle = "系统提示！";
inline constexpr const char *kProductsSaved = "修改数据保存结束！";
// Followed by the name; nothing of the save is kept.
inline constexpr const char *kProductNameTaken = "产品名称已被其他产品使用，没有保存：";
// %1: the code; nothing of the save is kept.
inline constexpr const char *kProductRowGone = "产品编码 %1 已不存在或有重复记录，没有保存！";

inline constexpr const char *kProductTreeRootKey = "jfn";
inline constexpr const char *kProductTreeRootText = "产品";

using CodeWidths = std::array<qint16, 4>;

// 编码, 名称, 简称, 库存上限, 库存下限 of every row, by code.
db::QueryRows product_list(db::Connection &conn);
// The same for the rows whose code begins with the prefix (taken literally).
db::QueryRows product_list_in_category(db::Connection &conn, const QString &prefix);

// The category tree beside the list: the product code tree without the
// products (level 4).
CodeTreeNode product_category_tree(db::Connection &conn, const CodeWidths &widths);
// A node's text in that tree: trimmed 名称 + "." + trimmed 编码; the root's own text.
QString category_node_text(const CodeTreeNode &node);

// The code prefix of a clicked node: a category's code without its zero
// segments and their dots. The root gives a prefix no code begins with.
QString category_prefix(const QString &nodeText, const CodeWidths &widths);

// One grid row as the save reads it: the code the row was listed with (the
// key; an edited code cell must not redirect the write to another row) and the
// texts of the other cells as they stand.
struct ProductRowEdit {
    QString code;
    QString name;
    QString shortCode;
    QString upperLimit;
    QString lowerLimit;
};

struct ProductSaveResult : db::Outcome {
    int written = 0; // rows rewritten when done
};

// Rewrites 名称, jc, 库存上限 and 库存下限 of the one row with each code, all
// rows or none (kProductsSaved). A code that matches no row or several is
// NotFound (kProductRowGone), a name another product carries is refused
// (kProductNameTaken + the name), and so is a limit out of the storable range.
ProductSaveResult save_product_rows(db::Connection &conn, const QVector<ProductRowEdit> &rows);

} // namespace masterdata
