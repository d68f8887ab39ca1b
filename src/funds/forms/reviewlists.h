#pragma once
// The finance review lists (received purchase lines, confirmed sales lines)
// and the reconciliation frame with its customer-class look-up.
#include "output/forms/reportwindow.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace funds {

class cw_jh_sh : public output::ReportWindow {
    Q_OBJECT
public:
    explicit cw_jh_sh(QWidget *parent = nullptr);
};

class cw_xs_sh : public output::ReportWindow {
    Q_OBJECT
public:
    explicit cw_xs_sh(QWidget *parent = nullptr);
};

class cw_ysyf : public QDialog {
    Q_OBJECT
public:
    explicit cw_ysyf(QWidget *parent = nullptr);

private:
    void lookUp();
    void picked();

    QLineEdit *m_text = nullptr;  // Text
    QListWidget *m_list = nullptr; // List
};

} // namespace funds
