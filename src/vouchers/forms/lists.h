#pragma once
// The package's voucher list (cw_cx), the VAT estimate (qm_in_out_shui_pro and
// its older variant qm_in_out_shui) and the bare voucher grid (cw_pz_plus).
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}
namespace platform {
class FlexGrid;
}

namespace vouchers {

class cw_cx : public QDialog {
    Q_OBJECT
public:
    explicit cw_cx(QWidget *parent = nullptr);

private:
    platform::FlexGrid *m_grid = nullptr; // M
};

// Both VAT estimate windows; `older` gives the variant nothing opens.
class VatEstimate : public QDialog {
    Q_OBJECT
public:
    void form_ini();
    void query();

protected:
    VatEstimate(bool older, QWidget *parent);

private:
    void toolbarClick(const QString &caption);
    void showDifference();

    bool m_older;
    output::ReportGrid *m_purchases = nullptr; // M
    output::ReportGrid *m_sales = nullptr;     // M1
    QDateEdit *m_date = nullptr;               // DTPicker1
    QLabel *m_period = nullptr;                // Label1(3)
    QLineEdit *m_text[3] = {};                 // Text(0..2)
};

class qm_in_out_shui_pro : public VatEstimate {
    Q_OBJECT
public:
    explicit qm_in_out_shui_pro(QWidget *parent = nullptr) : VatEstimate(false, parent) {}
};

class qm_in_out_shui : public VatEstimate {
    Q_OBJECT
public:
    explicit qm_in_out_shui(QWidget *parent = nullptr) : VatEstimate(true, parent) {}
};

class cw_pz_plus : public QDialog {
    Q_OBJECT
public:
    explicit cw_pz_plus(QWidget *parent = nullptr);
};

} // namespace vouchers
