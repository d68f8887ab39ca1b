#pragma once
// Received purchase lines (rep_jh) and sales lines (rep_xs) of a date range,
// optionally of one counterparty, with their quantity and amount in a red
// line above the grid.
#include "reports/salesreports.h"

#include "output/forms/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace reports {

class LineReportWindow : public output::ReportWindow {
    Q_OBJECT
public:
    // Toolbar1: 查询, 导出, 退出.
    void toolbarClick(const QString &caption);

protected:
    LineReportWindow(LineReport report, QWidget *parent);

private:
    void query();

    LineReport m_report;
    QDateEdit *m_from, *m_to;
    QLineEdit *m_partner;
    QCheckBox *m_delivered = nullptr;
    QLabel *m_summary;
};

class rep_jh : public LineReportWindow {
    Q_OBJECT
public:
    explicit rep_jh(QWidget *parent = nullptr) : LineReportWindow(LineReport::Receipts, parent) {}
};

class rep_xs : public LineReportWindow {
    Q_OBJECT
public:
    explicit rep_xs(QWidget *parent = nullptr) : LineReportWindow(LineReport::Sales, parent) {}
};

} // namespace reports
