#pragma once
// The monthly gross-profit chart: one bar per statistics row of the year
// handed over in the date parameter (qm_year_xstjfx), labelled by month.
#include <QDialog>

class QLabel;

class QChartView;

namespace analysis {

class crm_j_cp : public QDialog {
    Q_OBJECT
public:
    explicit crm_j_cp(QWidget *parent = nullptr);

    // The year charted: the date parameter's, else today's.
    int year() const { return m_year; }
    QChartView *chart() const { return m_chart; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();

    int m_year;
    QLabel *m_heading;
    QChartView *m_chart;
    bool m_built = false;
};

} // namespace analysis
