#include "purchasing/costassignment.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"

namespace purchasing {

CostRun cbcl(db::Connection &conn, const QString &condition, const QVariantList &params,
             const CostProgress &progress)
{
    CostRun run;
    db::Recordset lines;
    lines.open(QStringLiteral("select  进货单号,调拨数量,实发数量,成本价,成本金额 from c_xs where ") + condition, conn,
               db::Recordset::Lock::Optimistic, params);
    run.lines = lines.recordCount();
    for (int i = 1; !lines.eof(); ++i, lines.moveNext()) {
        const QString lot = lines.text(QStringLiteral("进货单号")).trimmed();
        db::Recordset card;
        card.open(QStringLiteral("select 估计进价 from c_jh where 进货号=?"), conn, db::Recordset::Lock::ReadOnly,
                  {lot});
        if (card.recordCount() == 1) {
            const QVariant price = card.value(QStringLiteral("估计进价"));
            QVariant quantity = lines.value(QStringLiteral("实发数量"));
            if (quantity.isNull())
                quantity = lines.value(QStringLiteral("调拨数量"));
            if (price.isNull() || quantity.isNull())
                throw db::Error(QStringLiteral("进货号 %1 的进价或销售数量为空，无法计算成本").arg(lot));
            lines.setValue(QStringLiteral("成本价"), price.toDouble());
            lines.setValue(QStringLiteral("成本金额"), price.toDouble() * quantity.toDouble());
            lines.update();
            ++run.assigned;
        } else {
            run.notUnique << lot;
        }
        card.close();
        if (progress)
            progress(i, run.lines);
    }
    lines.close();
    return run;
}

} // namespace purchasing
