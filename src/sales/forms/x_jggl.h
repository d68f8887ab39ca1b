#pragma once
// Price management: the received cards without a sales price limit (or the
// cards a query finds), the limit of one picked card, and bulk changes of
// every listed card's limit.
#include <QDialog>
#include <array>

class QComboBox;
class QLineEdit;
class QProgressBar;

namespace output {
class ReportGrid;
}

namespace sales {

enum class BulkChange;

class x_jggl : public QDialog {
    Q_OBJECT
public:
    explicit x_jggl(QWidget *parent = nullptr);

    // The initial list: cards still without a limit, with the call to publish them.
    void form_ini();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildControls();
    void query();
    void pickRow();
    void save();
    void bulk(BulkChange change, QLineEdit *amount);
    void clr();

    // The stock card panel: 进货号, 进货价格, 产品名称, 规格, 材质, 颜色, 当前库存, 销售价格.
    std::array<QLineEdit *, 8> m_card{};
    QLineEdit *m_code = nullptr;     // 产品编码
    QComboBox *m_origin = nullptr;   // 产地
    QLineEdit *m_spec = nullptr;     // 规格
    QLineEdit *m_add = nullptr;      // 价格加价
    QLineEdit *m_set = nullptr;      // 修改价格
    QProgressBar *m_progress = nullptr;
    output::ReportGrid *m_grid = nullptr;
};

} // namespace sales
