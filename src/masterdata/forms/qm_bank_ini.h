#pragma once
// The company's bank accounts: number, bank, account, opening balance and
// date, saved, modified and deleted by number, with the account list below.
#include "masterdata/bankaccounts.h"

#include <QWidget>

class QDateEdit;
class QLineEdit;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class qm_bank_ini : public QWidget {
    Q_OBJECT
public:
    explicit qm_bank_ini(QWidget *parent = nullptr);

    void form_ini();
    void save();
    void modify();
    void remove();
    void gridClick();

private:
    BankEntry entry() const;
    bool commonChecks(const BankEntry &e) const;
    void written(const db::Outcome &outcome);

    QLineEdit *m_text[4];
    QDateEdit *m_date;
    platform::FlexGrid *m_grid;
};

} // namespace masterdata
