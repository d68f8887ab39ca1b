#pragma once
// The gross-profit rankings of customers (qm_xs_fx) and suppliers
// (qm_xs_fx_gys): the stored ranking of the picked year, its rebuild, the
// export, and the partner's line detail on a double click.
#include "analysis/profit.h"

#include "analysis/forms/analysiskit.h"

class QCheckBox;
class QDateEdit;
class QLabel;

namespace analysis {

class PartnerRanking : public AnalysisWindow {
    Q_OBJECT
public:
    // Toolbar buttons by caption: 查询, 处理, 导出.
    void toolbarClick(const QString &caption);
    void openDetail();

protected:
    PartnerRanking(Key partner, QWidget *parent);
    void load() override;

private:
    void setUpGrid();

    Key m_partner;
    QDateEdit *m_date;
    QCheckBox *m_delivered;
    QLabel *m_title;
};

class qm_xs_fx : public PartnerRanking {
    Q_OBJECT
public:
    explicit qm_xs_fx(QWidget *parent = nullptr) : PartnerRanking(Key::Customer, parent) {}
};

class qm_xs_fx_gys : public PartnerRanking {
    Q_OBJECT
public:
    explicit qm_xs_fx_gys(QWidget *parent = nullptr) : PartnerRanking(Key::Supplier, parent) {}
};

} // namespace analysis
