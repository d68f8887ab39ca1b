#pragma once
// Closing stock cards: one branch's open cards at or below the closing
// threshold, closed one at a time with their balance as gain or loss; closed
// cards found by number and reopened.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace inventory {

class x_kkxh : public QDialog {
    Q_OBJECT
public:
    explicit x_kkxh(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 销号, 刷新, 退出, 取消销卡.
    void toolbarClick(const QString &caption);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void loadBranches();
    // The branch's cards at or below the threshold.
    void listBranch(double threshold);
    void lookUpClosed();
    void lookUpReceipts();
    void pickRow();
    void openCard();
    void closeCard();
    void reopenCard();

    QComboBox *m_branch;
    QLineEdit *m_number;
    QLineEdit *m_balance;
    QLineEdit *m_closedSearch;
    output::ReportGrid *m_grid;
};

} // namespace inventory
