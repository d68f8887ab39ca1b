#pragma once
// Sales note printing: the lines of the unprinted notes, the print program
// for a picked or typed note, and the virtual print that marks it printed.
#include <QDialog>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace sales {

class c_xs_dy : public QDialog {
    Q_OBJECT
public:
    explicit c_xs_dy(QWidget *parent = nullptr);

private:
    void load();
    void pick(int row);
    void displayPrint();
    void virtualPrint();
    // The hidden 打印: the note printed straight onto the pre-printed form.
    void directPrint();

    QLineEdit *m_number;
    output::ReportGrid *m_grid;
};

} // namespace sales
