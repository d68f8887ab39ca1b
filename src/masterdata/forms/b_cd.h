#pragma once
// "产地维护": places of origin with their short search codes.
#include <QDialog>

class QLineEdit;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class b_cd : public QDialog {
    Q_OBJECT
public:
    explicit b_cd(QWidget *parent = nullptr);

    void loadGrid();
    void add();
    void remove();

private:
    QLineEdit *m_text[3];
    platform::FlexGrid *m_grid;
};

} // namespace masterdata
