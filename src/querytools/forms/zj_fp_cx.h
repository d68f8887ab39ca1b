#pragma once
// 发票查询: the invoice register of the signed-in user's organisation, then
// rows by the beginning of the invoice number and organisation name, or by
// one exact number; a pick list of counterparty names fills the name box.
#include "output/forms/reportwindow.h"

class QLineEdit;

namespace shell::kit {
class PickField;
}

namespace querytools {

class zj_fp_cx : public output::ReportWindow {
    Q_OBJECT
public:
    explicit zj_fp_cx(QWidget *parent = nullptr);

    void search();       // Command "查询"
    void searchNumber(); // Enter in Text(0)

private:
    QLineEdit *m_text[2]; // Text(0) 发票号, Text(1) 用户名称
    shell::kit::PickField *m_names;
};

} // namespace querytools
