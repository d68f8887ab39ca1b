#pragma once
// Sales enquiry: sales lines of a date range, by billing or confirmation
// date, optionally of one customer, with the totals row.
#include "output/forms/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace reports {

class qm_xs_cx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_xs_cx(QWidget *parent = nullptr);
    // Toolbar1: 查询, 导出, 退出.
    void toolbarClick(const QString &caption);

private:
    QDateEdit *m_from, *m_to;
    QCheckBox *m_delivered, *m_oneCustomer;
    QLineEdit *m_customer;
};

} // namespace reports
