#pragma once
// Purchase order print form: hands an order to the print program.
#include "purchasing/forms/documentprintform.h"

namespace purchasing {

class c_cgd_dy : public DocumentPrintForm {
    Q_OBJECT
public:
    explicit c_cgd_dy(QWidget *parent = nullptr) : DocumentPrintForm(PrintDocument::Order, parent)
    {
        setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    }
};

} // namespace purchasing
