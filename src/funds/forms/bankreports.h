#pragma once
// The bank windows: the journal of every bank account (qm_bank), one
// bank's document lines (qm_bank_mx) and the cash-flow list (qm_cw_zjl).
#include "common/money.h"
#include "output/forms/reportwindow.h"

class QLabel;
class QListWidget;

namespace funds {

class qm_bank : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_bank(QWidget *parent = nullptr);

private:
    void toolbar(const QString &button);
    void openDetail();
};

class qm_bank_mx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_bank_mx(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void toolbar(const QString &button);
    void list();

    QLabel *m_opening = nullptr; // Label3
};

class qm_cw_zjl : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_cw_zjl(QWidget *parent = nullptr);

private:
    void toolbar(const QString &button);
    void list();

    QListWidget *m_banks = nullptr;  // List
    QLabel *m_openingText = nullptr; // Label1(4)
    QLabel *m_final = nullptr;       // Label1(6)
    common::Money m_openingTotal;
};

} // namespace funds
