#pragma once
// The counterparty balance table: the fund balances of one unit's
// counterparties at a cut-off date, stored and listed with per-unit totals.
#include <QDialog>

class QDateEdit;
class QLabel;
class QListWidget;
class QRadioButton;

namespace output {
class ReportGrid;
}

namespace funds {

class kh_zj : public QDialog {
    Q_OBJECT
public:
    explicit kh_zj(QWidget *parent = nullptr);

    void rebuild();
    void list();
    void unitTotals();
    void checkOpenings();

private:
    void unitPicked();
    QString unit() const;

    QListWidget *m_units = nullptr;          // List
    QListWidget *m_counterparties = nullptr; // List1
    QDateEdit *m_cutoff = nullptr;           // DTPicker2
    QRadioButton *m_oneUnit = nullptr;       // Option1
    QRadioButton *m_allUnits = nullptr;      // Option2
    output::ReportGrid *m_grid = nullptr;
};

} // namespace funds
