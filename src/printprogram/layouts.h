#pragma once
// The declarations of the document layouts, one function each.
#include "printprogram/layout.h"

namespace docjet {

LayoutDef purchase_order_layout();   // dw_cg
LayoutDef receipt_layout();          // dw_rk
LayoutDef delivery_note_layout();    // dw_xs
LayoutDef purchase_card_layout();    // dw_hsk_jh
LayoutDef sales_card_layout();       // dw_hsk_xs
LayoutDef processing_order_layout(); // dw_jg

// The organisation name the layouts carry in their headings until the window
// writes the requester's in front of the heading text.
inline const QString kOwnOrganisation = QStringLiteral("本公司");

} // namespace docjet
