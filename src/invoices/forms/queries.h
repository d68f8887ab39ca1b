#pragma once
// The invoice queries: hsk_xs_fp_cx (a customer's cards and sales invoices of
// the year, sales invoices of a date range), hsk_jh_fpcx (one purchase line's
// invoices, the line in the current document key) and qm_cw_cg_fpcx
// (purchase invoices of a month, of a supplier or of a date range).
#include "output/forms/reportwindow.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace invoices {

class hsk_xs_fp_cx : public QDialog {
    Q_OBJECT
public:
    explicit hsk_xs_fp_cx(QWidget *parent = nullptr);
    // Toolbar1 "查询" (the year), Toolbar2 "查询" (the range), "导出", "退出".
    void yearQuery();
    void rangeQuery();

private:
    void showCardInvoices(int row);
    void showDifference();

    int m_year;
    QLineEdit *m_customer;  // Text
    QLineEdit *m_amounts[3]; // Text1(0..2): 应开金额, 已开金额, 差额
    QCheckBox *m_byCustomer; // Check1
    QDateEdit *m_from, *m_to; // DTPicker1, DTPicker2
    output::ReportGrid *m_cards;    // M
    output::ReportGrid *m_invoices; // M1
};

class hsk_jh_fpcx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit hsk_jh_fpcx(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};

class qm_cw_cg_fpcx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_cw_cg_fpcx(QWidget *parent = nullptr);
    void monthQuery();
    void rangeQuery();

private:
    std::optional<QString> supplier() const;

    QCheckBox *m_byMonth;    // Check1
    QCheckBox *m_bySupplier; // Check2
    QDateEdit *m_month;      // DTPicker1
    QLineEdit *m_supplier;   // Text
    QDateEdit *m_from, *m_to; // DTPicker2, DTPicker3
};

} // namespace invoices
