#pragma once
// The order every paged list of sales lines is read in: note, line and line
// key, a missing one first on both databases, as the indexes on them hold it,
// then the line's own key 流水号, which never changes: lines of an older set
// may share all three.
#include "db/lists/listquery.h"

namespace purchasing {

// The columns of v_xs in its order, for a paged list that reads them from
// c_xs itself, along the indexes on c_xs that end on its key.
inline constexpr const char *kSalesLineColumns =
    "销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 销售类别, 开单日期, 开单人员, 业务员, 进货单号, 产品名称, "
    "产品编码, 规格, 材质, 颜色, 调拨数量, 实发数量, 实发件数, 计重单位, 销售价格, 总金额, 运费, 吊费, 购货单位编码, "
    "有效日期, 付款方式, 产地, 仓库, 备注, 型号, 打印, 报表日期, 成本价, 成本金额, 销售结算, 发票金额, 发票号, 作废标记, "
    "传送标记";

inline QList<db::OrderKey> sales_line_order()
{
    return db::ascending({QStringLiteral("coalesce(销售调拨单号, '')"), QStringLiteral("coalesce(分录id, 0)"),
                          QStringLiteral("coalesce(销售调单, '')"), QStringLiteral("流水号")});
}

} // namespace purchasing
