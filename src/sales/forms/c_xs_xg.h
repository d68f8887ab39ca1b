#pragma once
// Sales note maintenance: the lines of the unprinted notes; a picked line
// is deleted or voided and its quantity goes back to its card.
#include "sales/maintenance.h"

#include <QDialog>
#include <array>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace sales {

class c_xs_xg : public QDialog {
    Q_OBJECT
public:
    explicit c_xs_xg(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void form_ini();
    void pick(int row);
    void toolClicked(const QString &text);
    void deleteLine();
    void voidLine();

    // Text (销售调单), Text1 (进货单号), Text2 (调拨数量), Text3 (实发数量)
    std::array<QLineEdit *, 4> m_box{};
    output::ReportGrid *m_grid;
};

} // namespace sales
