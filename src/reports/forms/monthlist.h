#pragma once
// The monthly purchase and sales lists: the month as last built (查询, the
// two delivered filters, one supplier's rows), its rebuild (处理), the range
// query of the documents, the document of a line by double click, and 删除.
#include "reports/monthlists.h"

#include "output/forms/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace reports {

class MonthList : public output::ReportWindow {
    Q_OBJECT
public:
    // Toolbar1: 查询, 处理, 导出, 退出; Toolbar2: 查询, 删除.
    void toolbarClick(const QString &caption);
    void rangeClick(const QString &caption);
    // Check1 / Check2 clicked (index 1 or 2).
    void filterClick(int box);
    void showSupplier(const QString &name);
    // A click and a double click on grid row `row`.
    void pick(int row);
    void open(int row);

protected:
    MonthList(Side side, QWidget *parent);

private:
    void showMonth(Delivered filter = Delivered::All);
    void deleteLine();
    QString numberOf(int row) const;

    Side m_side;
    output::ReportSpec m_monthSpec, m_rangeSpec;
    QDateEdit *m_month, *m_from, *m_to;
    QCheckBox *m_check[3] = {};
    QRadioButton *m_order = nullptr, *m_receipt = nullptr;
    QLineEdit *m_supplier = nullptr;
    QLineEdit *m_number; // Text1 (purchase, hidden) / Text1(0) (sales)
};

class qm_month_jh : public MonthList {
    Q_OBJECT
public:
    explicit qm_month_jh(QWidget *parent = nullptr) : MonthList(Side::Purchase, parent) {}
};

class qm_month_xs : public MonthList {
    Q_OBJECT
public:
    explicit qm_month_xs(QWidget *parent = nullptr) : MonthList(Side::Sales, parent) {}
};

} // namespace reports
