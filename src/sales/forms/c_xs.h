#pragma once
// The sales note window in entry mode: customer and product found by search
// code, the open priced stock cards of the product, cards picked into the
// line grid, pieces ticked, prices checked against the card's limit, and
// the save.
#include "sales/salesnote.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace output {
class ReportGrid;
}
namespace platform {
class FlexGrid;
}

namespace sales {

class c_xs : public QDialog {
    Q_OBJECT
public:
    explicit c_xs(QWidget *parent = nullptr);
    ~c_xs() override;

    // The note as it stands on screen, for the save.
    SalesNote readNote() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildControls();
    void activate();
    void setLineWidths();

    bool enterIn(QObject *box);

    void queryCards();
    void showCards(bool withTotal);
    void cardClicked(int row);
    void pickCard();
    void pieceTicked(QListWidgetItem *item);

    void lineClicked(int row, int column);
    void lineChanged(int row, int column);
    void checkPrice(int row);
    void js();

    void save();
    // Loaded mode: the saved note of the key, its lines editable but for
    // the card and the quantity, and 修改.
    void loadNote(const QString &key);
    void modify();
    void clearLines();
    void clr();

    QLineEdit *m_product = nullptr;   // x_cp
    QLabel *m_productCode = nullptr;  // L_bm(1)
    QLineEdit *m_spec = nullptr;      // Text1
    std::array<QPushButton *, 4> m_command{}; // 查询, 保存, 清除, 退出
    QPushButton *m_modify = nullptr;  // Command1
    output::ReportGrid *m_cards = nullptr; // M
    QListWidget *m_pieces = nullptr;  // List2
    QLineEdit *m_customer = nullptr;  // x_yh
    QLabel *m_customerCode = nullptr; // L_bm(0)
    std::array<QComboBox *, 3> m_combo{}; // 销售类别, 业务员, 付款方式
    QComboBox *m_pieceIds = nullptr;  // Combo1
    QDateEdit *m_noteDate = nullptr;  // DTPicker1
    QDateEdit *m_validDate = nullptr; // DTPicker2
    QCheckBox *m_noInvoice = nullptr; // Check
    platform::FlexGrid *m_lines = nullptr;     // m1
    QLabel *m_user = nullptr;                  // Label2

    int m_counter = 1;         // the totals row; lines are rows 1 .. m_counter - 1
    bool m_writing = false;    // the window itself is filling cells
    bool m_lostToMessage = false;
};

} // namespace sales
