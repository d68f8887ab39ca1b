#pragma once
// Sales contract sheet: the company sells ("供方" looks up 性质 "内") to a
// customer ("订货单位" looks up 性质 "外").
#include "purchasing/forms/contractsheetform.h"

namespace sales {

inline constexpr purchasing::ContractSide kSalesContract{"b_ht_xs", "销售合同", "内", "外"};

class b_ht_xs : public purchasing::ContractSheet {
    Q_OBJECT
public:
    explicit b_ht_xs(QWidget *parent = nullptr) : ContractSheet(kSalesContract, parent) {}
};

} // namespace sales
