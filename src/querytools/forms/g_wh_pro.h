#pragma once
// 维护界面: rebuilds the column list of one registered table from the
// columns the table really has.
#include <QDialog>

class QCheckBox;
class QListWidget;

namespace output {
class ReportGrid;
}

namespace querytools {

class g_wh_pro : public QDialog {
    Q_OBJECT
public:
    explicit g_wh_pro(QWidget *parent = nullptr);

    void chooseTable(int row); // click on M
    void tickAll(bool ticked); // Check1 "全选"
    void moveTicked();         // Command1 ">>"
    void moveCurrent();        // Command4 ">"
    void clearChosen();        // Command2 "<<"
    void save();               // Command3

private:
    output::ReportGrid *m_grid;
    QCheckBox *m_all;
    QListWidget *m_columns; // List1
    QListWidget *m_chosen;  // List2
    qint16 m_number = 0;    // the chosen table number
};

} // namespace querytools
