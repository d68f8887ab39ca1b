#pragma once
// The sales card month list.
#include "settlement/forms/cardmonthlist.h"

namespace settlement {

class qm_xs_jsd_cx : public CardMonthList {
    Q_OBJECT
public:
    explicit qm_xs_jsd_cx(QWidget *parent = nullptr) : CardMonthList(CardKind::Sales, parent) {}
};

} // namespace settlement
