#pragma once
// The processing order: an open priced card picked from the list, the
// quantity and the processor typed, the order saved (the card lowered at
// once); the card's orders below, one of them deleted or printed.
// Acceptance is qm_jg_sh, which 确认 opens.
#include <QDialog>
#include <map>

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace inventory {

class qm_jg : public QDialog {
    Q_OBJECT
public:
    explicit qm_jg(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 保存, 确认, 退出 (Toolbar1) and
    // 打印, 删除 (Toolbar2).
    void toolbarClick(const QString &caption);
    void pickCard(int row);
    void pickOrder(int row);

private:
    void form_ini();
    void listOrders();
    void save();
    void remove();
    void print();
    QLineEdit *text(int index) const { return m_text.at(index); }

    QLineEdit *m_spec;
    QLineEdit *m_product;
    std::map<int, QLineEdit *> m_text;   // Text(i), as numbered on the form
    std::map<int, QLineEdit *> m_picked; // Text2(0..2): the picked order
    QComboBox *m_handler;
    QComboBox *m_organisation;
    QDateEdit *m_orderDate;
    QDateEdit *m_pickupDate;
    output::ReportGrid *m_cards;
    output::ReportGrid *m_orders;
};

} // namespace inventory
