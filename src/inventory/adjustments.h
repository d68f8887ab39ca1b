#pragma once
// Stock adjustment notes (window zj_tzd, table qm_tzd): the gain or loss of a
// closed card booked in a month, which the purchase-sales-inventory
// statement adds to the month's closing stock.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace inventory {

struct AdjustmentNote {
    QString card;     // jhh
    QDate date;       // tzrq
    QString branch;   // fgs
    QString product;  // cp
    QString code;     // bm
    QString spec;     // gg
    QString grade;    // cz
    QString quality;  // dj
    QString colour;   // ys
    QString quantity; // sl as typed: its leading number, 0 for none
    QString supplier; // gys
    QString maker;    // tzr
};

// Saves one note for a closed card, once per card, in one transaction.
db::Outcome save_adjustment(db::Connection &conn, const AdjustmentNote &note);

// The notes dated in the month: 进货号, 调整日期, 部门, 产品, 编码, 规格, 材质,
// 等级, 颜色, 数量, 供应商, 制单人, by date and card.
db::QueryRows adjustments_of_month(db::Connection &conn, int year, int month);
// The same columns for the notes dated in the year.
db::QueryRows adjustments_of_year(db::Connection &conn, int year);

} // namespace inventory
