/*
 * Fixes the shared contract sheet to purchase contracts by handing kPurchaseContract to its base
 * class.
 */
#pragma once
// Purchase contract sheet.
#include "purchasing/forms/contractsheetform.h"

namespace purchasing {

class b_ht_jh : public ContractSheet {
    Q_OBJECT
public:
    explicit b_ht_jh(QWidget *parent = nullptr) : ContractSheet(kPurchaseContract, parent) {}
};

} // namespace purchasing
