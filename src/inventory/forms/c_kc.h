#pragma once
// The product stock report: every product's stock figure against its
// limits, with the total; the stock generation sets the figures from the
// open cards, and a double click lists a product's cards.
#include "output/forms/reportwindow.h"

namespace inventory {

class c_kc : public output::ReportWindow {
    Q_OBJECT
public:
    explicit c_kc(QWidget *parent = nullptr);

    // Toolbar buttons by caption: 库存生成, 导出, 打印, 退出.
    void toolbarClick(const QString &caption);
    // The double click on a row: the cards of its product in kc_zgs.
    void openProduct();

private:
    void fill();
    void generate();
};

} // namespace inventory
