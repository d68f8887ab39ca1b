#pragma once
// The monthly expense report (qm_fybb) and its detail per expense name
// (qm_fybb_mx).
#include "output/forms/reportwindow.h"

class QDateEdit;

namespace funds {

class qm_fybb : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_fybb(QWidget *parent = nullptr);

    void list(bool month);
    void process();

private:
    QDateEdit *m_picked = nullptr; // DTPicker1
};

class qm_fybb_mx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit qm_fybb_mx(QWidget *parent = nullptr);

    void list();
    void process();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QDateEdit *m_picked = nullptr; // DTPicker1
};

} // namespace funds
