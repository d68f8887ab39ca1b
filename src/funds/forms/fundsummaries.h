#pragma once
// The summaries over the fund documents: receipts and payments per
// counterparty and month (zj_jzcx), the company's working capital
// (qm_ld_zjcx) and the suppliers' payables (qm_cw_yfzk).
#include "output/forms/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace platform {
class DropList;
}

namespace funds {

class zj_jzcx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit zj_jzcx(QWidget *parent = nullptr);

    void listSummary();
    void listDocuments();
    void process();

private:
    void toolbar(const QString &button);
    void search();

    QLineEdit *m_name = nullptr;     // Text
    QCheckBox *m_month = nullptr;    // Check1 月份
    QDateEdit *m_picked = nullptr;   // DTPicker1
    QCheckBox *m_byName = nullptr;   // Check2 客户
    QComboBox *m_kind = nullptr;     // Combo1
    QDateEdit *m_from = nullptr;     // DTPicker2
    QDateEdit *m_to = nullptr;       // DTPicker3
    platform::DropList *m_names = nullptr; // List
};

class qm_ld_zjcx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_ld_zjcx(QWidget *parent = nullptr);

    void process();

private:
    void openLine();
};

class qm_cw_yfzk : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_cw_yfzk(QWidget *parent = nullptr);

    void process();

private:
    void openSupplier();

    QCheckBox *m_byReceipt = nullptr; // Check1
};

} // namespace funds
