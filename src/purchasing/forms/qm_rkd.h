#pragma once
// Stock card view: one card as a goods-receipt acceptance note with the
// sales lines drawn on it. Reads the card number from the current document
// key and writes nothing.
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;

namespace platform {
class FlexGrid;
}

namespace purchasing {

class qm_rkd : public QDialog {
    Q_OBJECT
public:
    explicit qm_rkd(QWidget *parent = nullptr);
    ~qm_rkd() override;

private:
    void form_ini();
    void load();
    void tj();
    void tj1();

    QLineEdit *m_text[15] = {};
    platform::FlexGrid *m_card;
    platform::FlexGrid *m_sales;
    QLabel *m_company;
    QDateEdit *m_date;
};

} // namespace purchasing
