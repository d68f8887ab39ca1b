#pragma once
// The sales settlement card builder.
#include "settlement/forms/cardbuilder.h"

namespace settlement {

class hsk_xs_new : public CardBuilder {
    Q_OBJECT
public:
    explicit hsk_xs_new(QWidget *parent = nullptr) : CardBuilder(CardKind::Sales, parent) {}
};

} // namespace settlement
