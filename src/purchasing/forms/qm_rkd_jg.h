#pragma once
// Receipt price verification window: search stock cards, pick one, type
// the verified price and store it with the re-costing of its sales.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace purchasing {

class qm_rkd_jg : public QDialog {
    Q_OBJECT
public:
    explicit qm_rkd_jg(QWidget *parent = nullptr);

    void search();
    void save();
    void clr();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void takeRow(bool withPrice);

    output::ReportGrid *m_grid;
    QLineEdit *m_text[11];
    QComboBox *m_origin;
    QLabel *m_stock;
};

} // namespace purchasing
