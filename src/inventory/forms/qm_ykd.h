#pragma once
// The transfer order: an open priced card picked from the list, a quantity
// typed, the order saved to the user's own organisation; the card's orders
// below. Confirmation and deletion are in qm_ykd_sh.
#include <QDialog>
#include <array>

class QComboBox;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace inventory {

class qm_ykd : public QDialog {
    Q_OBJECT
public:
    explicit qm_ykd(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 保存, 查询, 移库确认, 退出.
    void toolbarClick(const QString &caption);
    void pickRow(int row);

private:
    void form_ini();
    void listOrders(const QString &card);
    void save();
    void clr();

    QLineEdit *m_spec;
    QLineEdit *m_product;
    QComboBox *m_organisation;
    std::array<QLineEdit *, 6> m_text{};
    output::ReportGrid *m_cards;
    output::ReportGrid *m_orders;
};

} // namespace inventory
