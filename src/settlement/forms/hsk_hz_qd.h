#pragma once
// The lines of one sales card, typed by its number, with their export.
#include <QDialog>

class QLineEdit;

namespace output {
class ReportGrid;
}

namespace settlement {

class hsk_hz_qd : public QDialog {
    Q_OBJECT
public:
    explicit hsk_hz_qd(QWidget *parent = nullptr);

private:
    QLineEdit *m_number;
    output::ReportGrid *m_grid;
};

} // namespace settlement
