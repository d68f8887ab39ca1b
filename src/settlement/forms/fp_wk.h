#pragma once
// Sales lines without invoice number: copies the cards' invoice-number lists
// onto their lines, and lists the lines without number, the lines on no
// card, and the lines on a card without number, with their totals.
#include "output/forms/reportwindow.h"

class QCheckBox;
class QLabel;

namespace settlement {

class fp_wk : public output::ReportWindow {
    Q_OBJECT
public:
    explicit fp_wk(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 系统处理未开发票, 未开发票查询,
    // 未开结算卡查询, 已做结算卡未开票查询, 导出.
    void toolbarClick(const QString &caption);

private:
    void select(int selection);
    void backFill();

    QCheckBox *m_delivered;
    QLabel *m_totals;
};

} // namespace settlement
