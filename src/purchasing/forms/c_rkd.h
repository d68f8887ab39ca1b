#pragma once
// Warehouse receipt window: the lines awaiting receipt, the entry panel,
// and the buttons that receive, weigh, print, delete and look up a line.
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace purchasing {

class c_rkd : public QDialog {
    Q_OBJECT
public:
    explicit c_rkd(QWidget *parent = nullptr);
    ~c_rkd() override;

    void form_ini();
    void clr();

protected:
    bool event(QEvent *e) override;

private:
    void pickRow(int row);
    void confirm();
    void weigh();
    void print();
    void remove();
    void lookup();
    void openPieceWeights();

    output::ReportGrid *m_grid;
    QLineEdit *m_text[9];
    QComboBox *m_combo[2];
    QDateEdit *m_date;
    QLabel *m_user;
};

} // namespace purchasing
