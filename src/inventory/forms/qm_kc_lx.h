#pragma once
// Interest and storage charges on stock (qm_kc_lx) and on the goods sold in a
// month (qm_kc_xs_lx): "处理" builds the rows and their interest,
// "仓储费处理" rates them by warehouse; both show the table with its totals.
#include "inventory/holdingcosts.h"
#include "output/forms/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace inventory {

class HoldingCostWindow : public output::ReportWindow {
    Q_OBJECT
public:
    // Toolbar1 (处理, 查询, 导出) and Toolbar2 (仓储费处理) by caption.
    void toolbarClick(const QString &caption);

protected:
    HoldingCostWindow(QWidget *parent, HoldingTable table, output::ReportSpec spec);

    virtual void run() = 0;
    virtual void query() = 0;
    // The view that follows a run and the storage step.
    virtual void form_ini() = 0;

    QDateEdit *m_day;
    QLineEdit *m_rate;

private:
    void storage();

    HoldingTable m_table;
};

class qm_kc_lx : public HoldingCostWindow {
    Q_OBJECT
public:
    explicit qm_kc_lx(QWidget *parent = nullptr);

protected:
    void run() override;
    void query() override;
    void form_ini() override;
};

class qm_kc_xs_lx : public HoldingCostWindow {
    Q_OBJECT
public:
    explicit qm_kc_xs_lx(QWidget *parent = nullptr);

protected:
    void run() override;
    void query() override;
    void form_ini() override;

private:
    void show(bool wholeYear);

    QCheckBox *m_year;
    QLabel *m_status;
};

} // namespace inventory
