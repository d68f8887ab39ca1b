#pragma once
// "仓库维护": warehouses with their storage-charge rates.
#include <QDialog>

class QLineEdit;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class b_ck : public QDialog {
    Q_OBJECT
public:
    explicit b_ck(QWidget *parent = nullptr);

    void loadGrid();
    void add();
    void setRate();

private:
    QLineEdit *m_name, *m_rate;
    platform::FlexGrid *m_grid;
};

} // namespace masterdata
