#pragma once
// The purchase card month list.
#include "settlement/forms/cardmonthlist.h"

namespace settlement {

class qm_jh_jsd_cx : public CardMonthList {
    Q_OBJECT
public:
    explicit qm_jh_jsd_cx(QWidget *parent = nullptr) : CardMonthList(CardKind::Purchase, parent) {}
};

} // namespace settlement
