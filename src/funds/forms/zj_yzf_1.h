#pragma once
// The freight confirmation: the unconfirmed registrations of the user's
// organisation, one picked from the grid, and its actual amount stored.
#include <QDialog>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace funds {

class zj_yzf_1 : public QDialog {
    Q_OBJECT
public:
    explicit zj_yzf_1(QWidget *parent = nullptr);

private:
    void takeRow(int row);
    void save();

    output::ReportGrid *m_grid = nullptr;
    QLineEdit *m_text[3]{}; // 费用登记号, 实际金额, 金额
};

} // namespace funds
