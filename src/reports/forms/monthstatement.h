#pragma once
// The monthly supplier (received goods) and customer (confirmed sales)
// statements: the month as last built, its rebuild, export, and on the
// receipt side the range query of purchase lines by supplier.
#include "reports/monthlists.h"

#include "output/forms/reportwindow.h"

class QDateEdit;
class QLineEdit;

namespace reports {

class MonthStatement : public output::ReportWindow {
    Q_OBJECT
public:
    // Toolbar1: 查询, 处理, 导出, 退出; Toolbar2 (receipts): 查询.
    void toolbarClick(const QString &caption);
    void rangeQuery();

protected:
    MonthStatement(Side side, QWidget *parent);
    void showEvent(QShowEvent *event) override;

private:
    void showMonth();
    QString right() const;

    Side m_side;
    output::ReportSpec m_monthSpec, m_rangeSpec;
    QDateEdit *m_month, *m_from = nullptr, *m_to = nullptr;
    QLineEdit *m_supplier = nullptr;
    bool m_opened = false;
};

class qm_month_jh_bb : public MonthStatement {
    Q_OBJECT
public:
    explicit qm_month_jh_bb(QWidget *parent = nullptr) : MonthStatement(Side::Purchase, parent) {}
};

class qm_month_xs_bb : public MonthStatement {
    Q_OBJECT
public:
    explicit qm_month_xs_bb(QWidget *parent = nullptr) : MonthStatement(Side::Sales, parent) {}
};

} // namespace reports
