#pragma once
// The company's stock by card: open received cards of a product-code and
// 规格 prefix with their pieces, their value, the stock card view
// of a card, and the piece-weight texts rebuilt from the unsold pieces.
#include "output/forms/reportwindow.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace inventory {

class kc_zgs : public output::ReportWindow {
    Q_OBJECT
public:
    explicit kc_zgs(QWidget *parent = nullptr);
    ~kc_zgs() override;

    // Toolbar buttons by caption: 查询, 处理, 导出, 库金.
    void toolbarClick(const QString &caption);
    // The piece list of the clicked card, and its stock card view.
    void showPieces(int row);
    void openCard(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    enum class List { Cards, Values };
    // The right of the list's button (查询 1014E, 库金 1014G), refused with its message.
    static bool allowed(List list);
    // kccx / kccx_je, with the totals row or without it.
    void query(List list, bool totals);
    void refreshPieceWeights();

    QLineEdit *m_code;
    QLineEdit *m_spec;
    QComboBox *m_branch;
    QListWidget *m_pieces;
};

} // namespace inventory
