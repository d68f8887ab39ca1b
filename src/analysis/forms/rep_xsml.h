#pragma once
// The sales gross margin tool: 成本处理 re-costs the lines billed in the
// picked month number (of every year); 销售毛利汇总 shows sales amount less
// cost amount over every sales line.
#include <QDialog>

class QDateEdit;
class QLabel;
class QProgressBar;

namespace analysis {

class rep_xsml : public QDialog {
    Q_OBJECT
public:
    explicit rep_xsml(QWidget *parent = nullptr);

    void costRun();     // Command1 成本处理
    void marginTotal(); // Command2 销售毛利汇总

private:
    QLabel *m_result;
    QProgressBar *m_bar;
    QDateEdit *m_month;
};

} // namespace analysis
