#pragma once
// The declarations of the document layouts, one function each.
#include "printprogram/layout.h"

namespace docjet {

LayoutDef purchase_order_layout(); // dw_cg
LayoutDef receipt_layout();        // dw_rk

} // namespace docjet
