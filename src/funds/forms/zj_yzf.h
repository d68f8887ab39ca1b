#pragma once
// The expense registration window: the entry panel of one registration and,
// in its place, the list of every registration; the freight confirmation
// opens from its toolbar.
#include "funds/expenses.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QStackedWidget;

namespace output {
class ReportGrid;
}

namespace funds {

class zj_yzf : public QDialog {
    Q_OBJECT
public:
    explicit zj_yzf(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildControls();
    void toolbar(const QString &button);
    void save();
    void clearEntry(); // 刷新 and after a save: x_t(3) to x_t(14)

    std::array<QLineEdit *, kExpenseBoxes> m_box{};
    QCheckBox *m_receipt = nullptr; // Check1
    QStackedWidget *m_views = nullptr;
    QWidget *m_panel = nullptr;     // P
    output::ReportGrid *m_grid = nullptr;
};

} // namespace funds
