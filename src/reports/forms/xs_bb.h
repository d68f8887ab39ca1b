#pragma once
// Daily sales report: a billing date's lines, branch subtotals and company
// total generated into rep_rbb, then queried, printed or exported.
#include "output/forms/reportwindow.h"

class QDateEdit;

namespace reports {

class xs_bb : public output::ReportWindow {
    Q_OBJECT
public:
    explicit xs_bb(QWidget *parent = nullptr);
    // Toolbar1: 生成报表, 查询, 打印, 导出, 退出.
    void toolbarClick(const QString &caption);

private:
    QDateEdit *m_day;
};

} // namespace reports
