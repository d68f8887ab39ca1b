#pragma once
// The department (qm_kh_xs) and salesperson (qm_kh_gr) assessments: sales,
// cost and gross profit per unit or person over a date range, the rows of
// the last 处理, one name's row, the export, the line detail on a double
// click. qm_kh_zj is the fund assessment's empty window.
#include "analysis/profit.h"

#include "analysis/forms/analysiskit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;

namespace analysis {

class Assessment : public AnalysisWindow {
    Q_OBJECT
public:
    // Toolbar buttons by caption: 处理, 导出.
    void toolbarClick(const QString &caption);
    void queryOne();  // 开始查询
    void queryAll();  // 全部查询
    void openDetail();

protected:
    Assessment(Key unit, QWidget *parent);
    void load() override;

private:
    Key m_unit;
    QComboBox *m_name;
    QDateEdit *m_from, *m_to;
    QCheckBox *m_delivered;
};

class qm_kh_xs : public Assessment {
    Q_OBJECT
public:
    explicit qm_kh_xs(QWidget *parent = nullptr) : Assessment(Key::Department, parent) {}
};

class qm_kh_gr : public Assessment {
    Q_OBJECT
public:
    explicit qm_kh_gr(QWidget *parent = nullptr) : Assessment(Key::Salesperson, parent) {}
};

class qm_kh_zj : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_kh_zj(QWidget *parent = nullptr);
};

} // namespace analysis
