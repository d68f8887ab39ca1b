#pragma once
// 高级查询: any table of the registry, its registered columns filtered and
// ordered by a condition composed with the choosers or typed.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace querytools {

class g_cx_pro : public QDialog {
    Q_OBJECT
public:
    explicit g_cx_pro(QWidget *parent = nullptr);

    void chooseTable(int row); // click on M1
    void query();              // Command1 "查询"
    void exportGrid();         // Command2 "导出"

private:
    output::ReportGrid *m_tables; // M1
    output::ReportGrid *m_grid;   // M
    QComboBox *m_column;    // t1
    QLineEdit *m_condition; // tiaojian
    QLabel *m_title;        // Label1
    QCheckBox *m_finance;   // Check1, never shown
};

} // namespace querytools
