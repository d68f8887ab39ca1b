#pragma once
// The counterparty fund ledger: one counterparty's sales, purchases,
// receipts and payments since its opening balance, combined into its
// available funds and final balance.
#include <QDialog>
#include <array>

class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;

namespace output {
class ReportGrid;
}

namespace funds {

class zj_cx : public QDialog {
    Q_OBJECT
public:
    explicit zj_cx(QWidget *parent = nullptr);

    // Computes the ledger of the counterparty selected in List.
    void compute();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void search();
    void exportLists();

    QLineEdit *m_search = nullptr;  // yh
    QListWidget *m_names = nullptr; // List
    QLineEdit *m_opening = nullptr; // nc
    QLineEdit *m_start = nullptr;   // Text
    QDateEdit *m_end = nullptr;     // DTPicker1
    std::array<QLineEdit *, 9> m_sum{}; // Text1(0..8)
    QLabel *m_final = nullptr;      // Label2(12)
    output::ReportGrid *m_sales = nullptr, *m_purchases = nullptr, *m_documents = nullptr;
};

} // namespace funds
