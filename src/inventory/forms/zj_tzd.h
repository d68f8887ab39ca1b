#pragma once
// Adjustment notes: the cards closed in a month with a balance, one of them
// picked into the frame, checked and saved as the month's adjustment; the
// notes of the month below.
#include <QDialog>
#include <array>

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace inventory {

class zj_tzd : public QDialog {
    Q_OBJECT
public:
    explicit zj_tzd(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 查询, 导出, 保存, 退出.
    void toolbarClick(const QString &caption);

private:
    void query();
    void form_ini();
    void pickRow(int row);
    void save();

    QDateEdit *m_month;
    QDateEdit *m_date;
    QComboBox *m_branch;
    std::array<QLineEdit *, 10> m_text{};
    output::ReportGrid *m_cards;
    output::ReportGrid *m_notes;
};

} // namespace inventory
