#pragma once
// Yearly product sales totals: every product with its stored 销售数, the
// refresh of that column for the picked year, and the detail list of a
// product by double click.
#include "output/forms/reportwindow.h"

class QDateEdit;

namespace reports {

class c_xs_z : public output::ReportWindow {
    Q_OBJECT
public:
    explicit c_xs_z(QWidget *parent = nullptr);
    // Toolbar1: 销售生成, 导出, 打印, 退出 (打印 does nothing).
    void toolbarClick(const QString &caption);
    void openDetail(int row);

private:
    QDateEdit *m_year;
};

} // namespace reports
