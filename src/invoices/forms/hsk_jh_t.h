#pragma once
// Purchase invoices of a purchase settlement card: the user picks a
// supplier, then one of its cards of the own organisation; the window lists
// the card's received lines and its invoice rows, enters an invoice against
// a chosen line, deletes one, and audits the card.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace invoices {

class hsk_jh_t : public QDialog {
    Q_OBJECT
public:
    explicit hsk_jh_t(QWidget *parent = nullptr);

    // Toolbar buttons and the drop-down item by caption: 发票保存, 刷新,
    // 查询, 退出, 财务审核, 删除发票.
    void command(const QString &caption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listCards();
    void showCard(int row);
    void refreshCard(bool checkAmount);
    void chooseLine(int row);
    void recompute(QLineEdit *changed);
    void save();
    void deleteInvoice();
    void audit();
    void clearEntry();
    void openLineInvoices(const QString &line);

    QString m_supplier;
    QString m_cardAmount; // 总金额 of the card on display, as listed
    QLineEdit *m_search;  // Text5
    QCheckBox *m_audited; // Check2
    QCheckBox *m_entryOn; // Check1
    QLineEdit *m_card;    // Text
    QLineEdit *m_line;    // Text2
    QLineEdit *m_serial;  // Text6
    QLineEdit *m_toInvoice;   // Text3
    QLineEdit *m_outstanding; // Text4
    QLabel *m_org;            // Label5
    QLineEdit *m_entry[6];    // Text1(0..5)
    QLabel *m_figures[4];     // Label3(0..3)
    QComboBox *m_clerk;       // Combo1
    QDateEdit *m_date;        // DTPicker1
    QGroupBox *m_entryFrame;     // Frame2
    output::ReportGrid *m_cards;    // M1
    output::ReportGrid *m_lines;    // M
    output::ReportGrid *m_invoices; // M2
};

} // namespace invoices
