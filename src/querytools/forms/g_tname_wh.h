#pragma once
// 表维护: the table registry row by row; "save" adds a number, "change"
// rewrites the names of a registered one.
#include <QDialog>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace querytools {

class g_tname_wh : public QDialog {
    Q_OBJECT
public:
    explicit g_tname_wh(QWidget *parent = nullptr);

    void save();   // Command1
    void change(); // Command2

private:
    void pick(int row);
    void list();

    QLineEdit *m_text[4]; // Text(0..3): id号, 名称, 表名, 字段
    output::ReportGrid *m_grid;
};

} // namespace querytools
