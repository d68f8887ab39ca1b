#pragma once
// Sales invoices of a printed sales settlement card: the card list of the
// organisation (waiting, audited, or of a customer), the card's header, lines
// and invoice rows, an invoice entered against a chosen line, deleted, and
// the card's finance audit.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace output {
class ReportGrid;
}

namespace invoices {

class hsk_xs_fp : public QDialog {
    Q_OBJECT
public:
    explicit hsk_xs_fp(QWidget *parent = nullptr);

    // Toolbar buttons and the drop-down item by caption: 查询, 保存, 刷新,
    // 退出, 财务审核, 删除发票.
    void command(const QString &caption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listCards(const QString &customer, bool audited);
    void showCard(const QString &card);
    void recompute();
    void save();
    void deleteInvoice();
    void audit();
    void clearEntry();

    QCheckBox *m_all;      // Check1
    QCheckBox *m_audited;  // Check3
    QCheckBox *m_showLines; // Check2
    QLineEdit *m_customer; // Text1
    QPlainTextEdit *m_customerRemark; // Text3: shown while a button is held on Text1
    QListWidget *m_cards;  // List
    QLabel *m_cardCustomer; // Label3
    QLabel *m_cardOrg;      // Label7
    QLabel *m_linesTitle;   // Label6
    QLineEdit *m_outstanding; // Text4
    QLineEdit *m_text[7];     // Text(0..6)
    QComboBox *m_clerk;       // Combo1
    QDateEdit *m_date;        // DTPicker1
    QPlainTextEdit *m_remark; // Text2
    QLineEdit *m_serial;      // Text6
    output::ReportGrid *m_header;   // M
    output::ReportGrid *m_invoices; // M1
    output::ReportGrid *m_lines;    // M3
};

} // namespace invoices
