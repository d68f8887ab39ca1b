#pragma once
// Sales confirmation: the unconfirmed lines, a picked line's delivered
// quantity, pieces, freight and crane fee, and 审核.
#include "sales/confirmation.h"

#include <QDate>
#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace output {
class ReportGrid;
}

namespace sales {

class c_xs_sh : public QDialog {
    Q_OBJECT
public:
    explicit c_xs_sh(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void load();
    void query();
    void pick(int row);
    void confirm();
    void clr();

    QLineEdit *m_filter;                // Text2
    std::array<QLineEdit *, 12> m_box{}; // Text1(0) .. Text1(11)
    QGroupBox *m_frame;
    QLabel *m_dateLabel;
    QLabel *m_user;
    QDate m_date; // the date the label shows, as of the last load
    output::ReportGrid *m_grid;
};

} // namespace sales
