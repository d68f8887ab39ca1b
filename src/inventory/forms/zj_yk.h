#pragma once
// The stock-take gains and losses: cards closed from a date on whose
// balance is not 0, with the quantity booked at closing; exported on request.
#include "output/forms/reportwindow.h"

class QDateEdit;

namespace inventory {

class zj_yk : public output::ReportWindow {
    Q_OBJECT
public:
    explicit zj_yk(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 导出, 退出.
    void toolbarClick(const QString &caption);

private:
    QDateEdit *m_from;
};

} // namespace inventory
