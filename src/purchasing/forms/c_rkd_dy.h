#pragma once
// Receipt print form: hands a receipt to the print program, marks receipts
// printed without printing, and writes the cards' piece-weight texts.
#include "purchasing/forms/documentprintform.h"

namespace purchasing {

class c_rkd_dy : public DocumentPrintForm {
    Q_OBJECT
public:
    explicit c_rkd_dy(QWidget *parent = nullptr) : DocumentPrintForm(PrintDocument::Receipt, parent) {}
};

} // namespace purchasing
