#pragma once
// "件重登记": the older piece window beside 件重维护. It keeps a lot number
// that nothing sets, so it lists the pieces filed under no lot; its 保存
// weighs a new piece against the lot's received quantity.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class frm_jz : public QDialog {
    Q_OBJECT
public:
    explicit frm_jz(QWidget *parent = nullptr);

    void form_ini();
    void pickPiece(int row);
    void savePiece();
    void modifyPiece();

private:
    QString m_lot = QStringLiteral(""); // nothing hands the window a lot; "" finds the pieces of none
    platform::FlexGrid *m_grid;
    QLineEdit *m_weight; // Text
    QLineEdit *m_id;     // Text1
    QPushButton *m_modify;
};

} // namespace masterdata
