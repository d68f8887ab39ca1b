#pragma once
// The voucher form: one accounting voucher built from a settlement card,
// edited cell by cell and written out to the accounting package.
#include "vouchers/forms/voucherkit.h"

#include <QDialog>
#include <array>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class FlexGrid;
}

namespace vouchers {

class cw_pz : public QDialog {
    Q_OBJECT
public:
    explicit cw_pz(QWidget *parent = nullptr);

    void jh_pz(const QString &card);
    void xs_pz(const QString &card);
    void clr();
    void hj();
    void pz_cw();
    // The purchase (Image6) and sales (Image8) pictures: pick a card, build.
    void pickPurchaseCard();
    void pickSalesCard();

protected:
    bool event(QEvent *e) override;

private:
    void showBuilt(const BuiltVoucher &v);
    void cellEntered(int row, int col);
    bool packageOpen();

    platform::FlexGrid *m_grid = nullptr;   // M
    platform::FlexGrid *m_totals = nullptr; // M1
    std::array<QLineEdit *, 4> m_text{};    // Text(0..3)
    std::array<QComboBox *, 5> m_combo{};   // Combo(0..4)
    std::array<QLineEdit *, 3> m_pz{};      // pz(0..2)
    QDateEdit *m_business = nullptr;        // DTPicker1
    QDateEdit *m_date = nullptr;            // DTPicker2
    kit::CellEditor *m_editor = nullptr;    // Text1
    bool m_leftForBox = false;
};

} // namespace vouchers
