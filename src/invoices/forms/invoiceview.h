#pragma once
// The VAT invoice view, one design for both sides: the invoice number in the
// current document key and the own organisation in the second, read at
// opening; both keys are emptied when it closes. qm_xsfp (销售发票) shows a
// sales invoice, qm_jhfp (进货发票) a purchase invoice.
#include "invoices/entry.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;

namespace platform {
class FlexGrid;
}

namespace invoices {

class InvoiceView : public QDialog {
    Q_OBJECT
protected:
    InvoiceView(Side side, QWidget *parent);
    void closeEvent(QCloseEvent *event) override;

private:
    void lookUp(int box);

    Side m_side;
    QLineEdit *m_text[15]; // Text1(0..14)
    QDateEdit *m_date;     // DTPicker1
    platform::FlexGrid *m_grid; // M
};

class qm_xsfp : public InvoiceView {
    Q_OBJECT
public:
    explicit qm_xsfp(QWidget *parent = nullptr) : InvoiceView(Side::Sales, parent) {}
};

class qm_jhfp : public InvoiceView {
    Q_OBJECT
public:
    explicit qm_jhfp(QWidget *parent = nullptr) : InvoiceView(Side::Purchase, parent) {}
};

} // namespace invoices
