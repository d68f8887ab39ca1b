#pragma once
// Transfer confirmation: the pending orders of every organisation; the picked
// one is confirmed (its derived card made), deleted (its quantity given back)
// or printed through the print program.
#include <QDialog>
#include <array>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace inventory {

class qm_ykd_sh : public QDialog {
    Q_OBJECT
public:
    explicit qm_ykd_sh(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 删除, 打印, 退出.
    void toolbarClick(const QString &caption);
    void pickRow(int row);
    // Command1 "保存": confirms the picked order.
    void confirm();

private:
    void form_ini();
    void clr();

    std::array<QLineEdit *, 6> m_text{};
    output::ReportGrid *m_grid;
};

} // namespace inventory
