/*
 * Sets up the shared code-tree dialog for the product table, with its captions, note and save
 * right.
 */
#include "masterdata/forms/b_cp.h"

namespace masterdata {

b_cp::b_cp(QWidget *parent)
    : CodeTreeDialog(CodeTable::Product,
                     {QStringLiteral("产品设置"), QStringLiteral("是否是最终产品"), QStringLiteral("备注:名称不能相同!!"),
                      QString::fromLatin1(kRightProductSave)},
                     parent)
{
}

} // namespace masterdata
