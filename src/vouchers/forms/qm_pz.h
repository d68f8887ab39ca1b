#pragma once
// The voucher layout: a settlement card's voucher on a sheet laid out like a
// paper voucher; it reads only.
#include <QDialog>

namespace platform {
class FlexGrid;
}

namespace vouchers {

struct BuiltVoucher;

class qm_pz : public QDialog {
    Q_OBJECT
public:
    explicit qm_pz(QWidget *parent = nullptr);

    void jh_pz();
    void xs_pz();
    void clr();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void showBuilt(const BuiltVoucher &v);

    platform::FlexGrid *m_grid = nullptr;   // M
    platform::FlexGrid *m_totals = nullptr; // M1
};

} // namespace vouchers
