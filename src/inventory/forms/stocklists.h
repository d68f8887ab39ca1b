#pragma once
// Three read-only lists: the available stock (c_rkd_cx) and the stock
// period lists of one pattern, the year's adjustment notes (zj_tzd_nb) and
// the month's processing orders (qm_jg_yb). Each has 查询, 导出 (right 1005F)
// and 退出, and lists once when it opens.
#include "output/forms/reportwindow.h"

class QDateEdit;
class QLineEdit;

namespace inventory {

class c_rkd_cx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit c_rkd_cx(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 导出, 退出.
    void toolbarClick(const QString &caption);

private:
    // Lists the cards the boxes ask for as they read now, a page at a time.
    void query();

    QLineEdit *m_product;
    QLineEdit *m_spec;
};

// A period list: the rows dated in the period of the picked day.
class StockPeriodList : public output::ReportWindow {
    Q_OBJECT
public:
    struct Kind {
        const char *form, *caption, *pickerLabel;
        const char *firstColumn, *secondColumn; // widths 1500 and 1600
        QStringList summed;
        std::function<db::QueryRows(db::Connection &, const QDate &picked)> query;
    };
    StockPeriodList(QWidget *parent, const Kind &kind);

    void toolbarClick(const QString &caption);

private:
    QDateEdit *m_day;
};

// The adjustment notes of the picked year.
class zj_tzd_nb : public StockPeriodList {
    Q_OBJECT
public:
    explicit zj_tzd_nb(QWidget *parent = nullptr);
};

// The processing orders of the picked month.
class qm_jg_yb : public StockPeriodList {
    Q_OBJECT
public:
    explicit qm_jg_yb(QWidget *parent = nullptr);
};

} // namespace inventory
