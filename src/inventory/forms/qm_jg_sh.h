#pragma once
// Processing acceptance: the pending orders of every organisation; the
// picked one is accepted into a derived card of the processed product
// (product searched by its code), deleted with its quantity given back, or
// printed through the print program.
#include <QDialog>
#include <array>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace inventory {

class qm_jg_sh : public QDialog {
    Q_OBJECT
public:
    explicit qm_jg_sh(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 保存, 删除, 打印, 退出.
    void toolbarClick(const QString &caption);
    void pickRow(int row);

private:
    void form_ini();
    void accept();
    void remove();
    void clr();

    std::array<QLineEdit *, 12> m_text{};
    QLineEdit *m_printNumber;
    output::ReportGrid *m_grid;
};

} // namespace inventory
