#pragma once
// "产品设置": the product code tree.
#include "masterdata/forms/codetreedialog.h"

namespace masterdata {

class b_cp : public CodeTreeDialog {
    Q_OBJECT
public:
    explicit b_cp(QWidget *parent = nullptr);
};

} // namespace masterdata
