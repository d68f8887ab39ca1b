#pragma once
// Opening fund and invoice balances: the first tab records a counterparty's
// opening fund balance; the second, last year's un-invoiced balance of a
// supplier or customer, has its handlers behind a frame that stays disabled.
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace funds {

class zj_ini : public QDialog {
    Q_OBJECT
public:
    explicit zj_ini(QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;

private:
    void save();
    void saveInvoiceOpening();

    QLineEdit *m_text[5]{};
    QDateEdit *m_date = nullptr;        // DTPicker1
    QDateEdit *m_year = nullptr;        // DTPicker2
    QRadioButton *m_supplier = nullptr; // Option1
};

} // namespace funds
