#pragma once
// The daily stock report: generated from the open received cards under the
// picked date, shown for a date, printed and exported.
#include "output/forms/reportwindow.h"

class QDateEdit;

namespace inventory {

class kc_rbb : public output::ReportWindow {
    Q_OBJECT
public:
    explicit kc_rbb(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 报表生成, 查询, 打印, 导出, 退出.
    void toolbarClick(const QString &caption);

private:
    void form_ini();
    void kccl();
    void print();

    QDateEdit *m_day;
};

} // namespace inventory
