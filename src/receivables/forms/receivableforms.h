#pragma once
// The receivables and payables windows, all on the report window with its
// processing button: the receivables summary (qm_cw_yszk), the partner
// account overview (qm_ks_zhangmu), the statements of one customer or
// supplier (qm_cw_yszk_mx, qm_cw_yfzk_mx), the invoicing status per partner
// and year (qm_cw_kp, qm_cw_kp_) and its lines (qm_cw_kp_mx, qm_cw_kp_mx_).
#include "output/forms/reportwindow.h"
#include "receivables/receivables.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace receivables {

class qm_cw_yszk : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_cw_yszk(QWidget *parent = nullptr);

private:
    QCheckBox *m_byReportDate = nullptr; // Check1
};

class qm_ks_zhangmu : public QDialog {
    Q_OBJECT
public:
    explicit qm_ks_zhangmu(QWidget *parent = nullptr);

    void showPartner(const QString &name);

private:
    QTreeWidget *m_tree = nullptr;            // tv
    output::ReportGrid *m_payables = nullptr; // M
    output::ReportGrid *m_receivables = nullptr; // M1
    QLineEdit *m_payable = nullptr;           // Text1
    QLineEdit *m_receivable = nullptr;        // Text2
    QLabel *m_net = nullptr;                  // Label1
    QLabel *m_name = nullptr;                 // Label4
    QString m_shown;
};

// One partner's statement: the partner and its start date are taken when
// the window opens, and every later step works on them.
class StatementWindow : public output::ReportWindow {
    Q_OBJECT
public:
    StatementWindow(QWidget *parent, Side side);

    QString partner() const { return m_partner; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void list();
    void showBalance();
    void retitle();

    Side m_side;
    QString m_partner;
    StatementStart m_start;
    QString m_caption;
    QCheckBox *m_secondDate = nullptr; // Check1
};

class qm_cw_yszk_mx : public StatementWindow {
    Q_OBJECT
public:
    explicit qm_cw_yszk_mx(QWidget *parent = nullptr) : StatementWindow(parent, Side::Customer) {}
};

class qm_cw_yfzk_mx : public StatementWindow {
    Q_OBJECT
public:
    explicit qm_cw_yfzk_mx(QWidget *parent = nullptr) : StatementWindow(parent, Side::Supplier) {}
};

class InvoicingWindow : public output::ReportWindow {
    Q_OBJECT
public:
    InvoicingWindow(QWidget *parent, Side side);

    int shownYear() const { return m_year; }

private:
    void toolbar(const QString &button);
    void list();

    Side m_side;
    int m_year = 0;                     // the year the grid shows
    QDateEdit *m_picked = nullptr;      // DTPicker1
    QCheckBox *m_secondDate = nullptr;  // Check1
    QLabel *m_basis = nullptr;          // Label3
};

class qm_cw_kp : public InvoicingWindow {
    Q_OBJECT
public:
    explicit qm_cw_kp(QWidget *parent = nullptr) : InvoicingWindow(parent, Side::Supplier) {}
};

class qm_cw_kp_ : public InvoicingWindow {
    Q_OBJECT
public:
    explicit qm_cw_kp_(QWidget *parent = nullptr) : InvoicingWindow(parent, Side::Customer) {}
};

// One partner's invoicing lines of the picked year; the partner is taken
// when the window opens.
class InvoicingDetail : public output::ReportWindow {
    Q_OBJECT
public:
    InvoicingDetail(QWidget *parent, Side side);

    QString partner() const { return m_partner; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void toolbar(const QString &button);
    void list();

    Side m_side;
    QString m_partner;
    QDateEdit *m_picked = nullptr;     // DTPicker1
    QCheckBox *m_secondDate = nullptr; // Check1
    QLabel *m_basis = nullptr;         // Label3
};

class qm_cw_kp_mx : public InvoicingDetail {
    Q_OBJECT
public:
    explicit qm_cw_kp_mx(QWidget *parent = nullptr) : InvoicingDetail(parent, Side::Supplier) {}
};

class qm_cw_kp_mx_ : public InvoicingDetail {
    Q_OBJECT
public:
    explicit qm_cw_kp_mx_(QWidget *parent = nullptr) : InvoicingDetail(parent, Side::Customer) {}
};

} // namespace receivables
