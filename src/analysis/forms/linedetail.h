#pragma once
// The line details behind a ranking (qm_xs_fx_mx, qm_xs_fx_mx_gys: one
// partner's lines of a year) and behind an assessment (qm_kh_bm_mx,
// qm_kh_gr_mx: one department's or salesperson's lines of a range). The key
// and the period are those handed over when the window opened; 处理
// rebuilds the stored lines from v_xs_cbfx, without re-costing them.
#include "analysis/profit.h"

#include "output/forms/reportwindow.h"

class QCheckBox;
class QLabel;

namespace analysis {

class LineDetail : public output::ReportWindow {
    Q_OBJECT
public:
    // Toolbar buttons by caption: 查询 (partner details only), 处理, 导出.
    void toolbarClick(const QString &caption);

protected:
    LineDetail(Key key, QWidget *parent);
    void closeEvent(QCloseEvent *event) override;

private:
    Key m_key;
    QString m_name;
    Period m_period;
    QCheckBox *m_delivered;
};

class qm_xs_fx_mx : public LineDetail {
    Q_OBJECT
public:
    explicit qm_xs_fx_mx(QWidget *parent = nullptr) : LineDetail(Key::Customer, parent) {}
};

class qm_xs_fx_mx_gys : public LineDetail {
    Q_OBJECT
public:
    explicit qm_xs_fx_mx_gys(QWidget *parent = nullptr) : LineDetail(Key::Supplier, parent) {}
};

class qm_kh_bm_mx : public LineDetail {
    Q_OBJECT
public:
    explicit qm_kh_bm_mx(QWidget *parent = nullptr) : LineDetail(Key::Department, parent) {}
};

class qm_kh_gr_mx : public LineDetail {
    Q_OBJECT
public:
    explicit qm_kh_gr_mx(QWidget *parent = nullptr) : LineDetail(Key::Salesperson, parent) {}
};

} // namespace analysis
