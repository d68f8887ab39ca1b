#pragma once
// Frm_inidata: the year-start rows of the statement, typed, listed and changed.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace statements {

struct YearStartFields;

class Frm_inidata : public QDialog {
    Q_OBJECT
public:
    explicit Frm_inidata(QWidget *parent = nullptr);

    void save();   // 保存
    void change(); // 修改
    void pick(int row);
    void clr();    // 清屏

private:
    YearStartFields fields() const;
    void form_ini();

    QLineEdit *m_box[11];
    QLineEdit *m_key; // Text1
    QComboBox *m_branch;
    output::ReportGrid *m_grid;
};

// qm_ini_dy: the opening balances other subsystems keep, one kind at a time.
class qm_ini_dy : public QDialog {
    Q_OBJECT
public:
    explicit qm_ini_dy(QWidget *parent = nullptr);
    output::ReportGrid *grid() const { return m_grid; }

private:
    output::ReportGrid *m_grid;
};

} // namespace statements
