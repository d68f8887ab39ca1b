#pragma once
// Warehouses (pc_fk) with their storage-charge rate, and places of origin
// (pc_cd) with their short search codes. Writes return their outcome.
#include "db/outcome.h"

#include <QString>
#include <vector>

namespace db {
class Connection;
}

namespace masterdata {

// All four writing buttons of both windows.
inline constexpr const char *kRightBasicData = "1028M";

inline constexpr const char *kWarehouseEmptyName = "仓库录入不许为空！";
inline constexpr const char *kWarehouseExists = "此仓库已存在！";
inline constexpr const char *kWarehouseEmptyRate = "仓库费率录入不许为空！";
inline constexpr const char *kWarehouseRateSaved = "仓库费率保存！";

inline constexpr const char *kOriginEmptyField = "有空字段，请重做！";
inline constexpr const char *kOriginSaved = "产地已保存！";
inline constexpr const char *kOriginNotSaved = "没有能够保存，请重做！";
inline constexpr const char *kOriginDeleted = "删除ok";
inline constexpr const char *kWarehouseNotFound = "没有此仓库，仓库费率没有保存！";
inline constexpr const char *kOriginNotFound = "没有此编号的产地，没有删除！";

struct WarehouseRow {
    QString name; // 分库名称 (heading "分库名称")
    double rate = 0; // ccf (heading "仓储费率")
};

std::vector<WarehouseRow> list_warehouses(db::Connection &conn);

// The boxes as typed; the rate is the number the text begins with (0 when
// none) and must lie in the storable range.
// Add: kWarehouseEmptyName, kWarehouseExists, or Done without a text.
db::Outcome add_warehouse(db::Connection &conn, const QString &nameText, const QString &rateText);
// kWarehouseEmptyRate, kWarehouseRateSaved, or NotFound (kWarehouseNotFound)
// when no single warehouse has the name.
db::Outcome set_warehouse_rate(db::Connection &conn, const QString &nameText, const QString &rateText);

struct OriginRow {
    qint64 id = 0;
    QString name; // 产地
    QString jc;   // 简称
};

// Every origin in the table's column order id, 产地, jc.
std::vector<OriginRow> list_origins(db::Connection &conn);

// kOriginEmptyField, kOriginSaved; a failure says kOriginNotSaved.
db::Outcome add_origin(db::Connection &conn, const QString &nameText, const QString &jcText);
// idText is the number box: its leading number selects the row
// (kOriginDeleted); none: NotFound (kOriginNotFound).
db::Outcome delete_origin(db::Connection &conn, const QString &idText);

} // namespace masterdata
