#pragma once
// Opening fund and invoice balances: the first tab records a counterparty's
// opening fund balance; the second, for last year's un-invoiced balances,
// stays disabled.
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

    QLineEdit *m_text[5]{};
    QDateEdit *m_date = nullptr;     // DTPicker1
    QRadioButton *m_supplier = nullptr; // Option1
};

} // namespace funds
