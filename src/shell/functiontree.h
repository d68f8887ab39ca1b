#pragma once
// The function tree read from x_sysmenu and filtered by a right list.
// Levels come from 编号: GG000000 a group, GG0000NN its entries, GGMM00NN the
// sub-entries of entry GG0000NN.
#include <QList>
#include <QString>

namespace db {
class Connection;
}

namespace shell {

struct FunctionEntry {
    QString text;                   // 名称 + "." + 动作
    QList<FunctionEntry> children;  // sub-entries
};

struct FunctionGroup {
    QString name;                   // 组
    QList<FunctionEntry> entries;
};

// Groups in the order the database returns them; an entry is kept when its
// 动作 is six characters long or occurs in the right list, a sub-entry when
// its 动作 occurs in the list (a null 动作 always occurs). Sub-entries of an
// entry that is left out are left out with it.
QList<FunctionGroup> build_function_tree(db::Connection &conn, const QString &rightsList);

// The code a node's text stands for: the last four characters of its trimmed text.
QString function_node_code(const QString &nodeText);

} // namespace shell
