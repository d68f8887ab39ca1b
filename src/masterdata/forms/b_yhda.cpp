/*
 * Sets up the shared code-tree dialog for the user-class table, with its own captions and save
 * right.
 */
#include "masterdata/forms/b_yhda.h"

namespace masterdata {

b_yhda::b_yhda(QWidget *parent)
    : CodeTreeDialog(CodeTable::UserClass,
                     {QStringLiteral("用户设置"), QStringLiteral("是否是最终用户"), QString(),
                      QString::fromLatin1(kRightUserClassSave)},
                     parent)
{
}

} // namespace masterdata
