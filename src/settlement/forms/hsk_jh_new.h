#pragma once
// The purchase settlement card builder.
#include "settlement/forms/cardbuilder.h"

namespace settlement {

class hsk_jh_new : public CardBuilder {
    Q_OBJECT
public:
    explicit hsk_jh_new(QWidget *parent = nullptr) : CardBuilder(CardKind::Purchase, parent) {}
};

} // namespace settlement
