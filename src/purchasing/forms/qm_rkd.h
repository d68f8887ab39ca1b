#pragma once
// Stock card view: one card as a goods-receipt acceptance note with the
// sales lines drawn on it. Reads the card number from the current document
// key and writes nothing.
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace purchasing {

class qm_rkd : public QDialog {
    Q_OBJECT
public:
    explicit qm_rkd(QWidget *parent = nullptr);
    ~qm_rkd() override;

private:
    void load();

    QLineEdit *m_text[15] = {};
    output::ReportGrid *m_card;
    output::ReportGrid *m_sales;
    QLabel *m_company;
    QDateEdit *m_date;
};

} // namespace purchasing
