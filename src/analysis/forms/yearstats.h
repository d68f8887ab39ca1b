#pragma once
// The yearly sales statistics: one row per processed month of the picked
// year, by delivery month (qm_year_xstjfx, with its chart) or by billing
// month (qm_year_xstj, optionally delivered lines only).
#include "analysis/profit.h"

#include "analysis/forms/analysiskit.h"

class QCheckBox;
class QDateEdit;

namespace analysis {

class YearStatistics : public AnalysisWindow {
    Q_OBJECT
public:
    // Toolbar buttons by caption: 查询, 处理, 导出, 图表.
    void toolbarClick(const QString &caption);

protected:
    YearStatistics(YearTable table, QWidget *parent);
    void load() override;

private:
    YearTable m_table;
    QDateEdit *m_date;
    QCheckBox *m_delivered = nullptr;
};

class qm_year_xstjfx : public YearStatistics {
    Q_OBJECT
public:
    explicit qm_year_xstjfx(QWidget *parent = nullptr) : YearStatistics(YearTable::Delivery, parent) {}
};

class qm_year_xstj : public YearStatistics {
    Q_OBJECT
public:
    explicit qm_year_xstj(QWidget *parent = nullptr) : YearStatistics(YearTable::Billing, parent) {}
};

} // namespace analysis
