#pragma once
// "件重维护": the pieces of one received lot with their weights and the
// sales notes that took them. Opened with the lot number in the current
// document key; empties the key when it closes.
#include <QDialog>

class QLineEdit;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class rkd_jz : public QDialog {
    Q_OBJECT
public:
    explicit rkd_jz(QWidget *parent = nullptr);

    void form_ini();
    void pickPiece(int row);
    void addPiece();
    void modifyPiece();
    void deletePiece();
    void writeSalesNumbers();

    void done(int result) override;

private:
    QLineEdit *m_lot, *m_id, *m_weight;
    platform::FlexGrid *m_grid, *m_salesGrid;
};

} // namespace masterdata
