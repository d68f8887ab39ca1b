#pragma once
// The sales settlement statement: one sales card, handed over as the current
// document key, with its customer's bank data and the gross profit of each
// line. It is made afresh for every opening.
#include <QDialog>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace settlement {

class qm_xs_jsd : public QDialog {
    Q_OBJECT
public:
    explicit qm_xs_jsd(QWidget *parent = nullptr);

private:
    QLineEdit *m_text[4];
    output::ReportGrid *m_grid;
};

} // namespace settlement
