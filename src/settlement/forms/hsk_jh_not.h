#pragma once
// Every purchase line on no settlement card, with the totals of the ordered
// and received quantities, pieces and amount.
#include "output/forms/reportwindow.h"

namespace settlement {

class hsk_jh_not : public output::ReportWindow {
    Q_OBJECT
public:
    explicit hsk_jh_not(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 导出.
    void toolbarClick(const QString &caption);
};

} // namespace settlement
