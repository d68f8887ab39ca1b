#pragma once
// "用户设置": the customer-class code tree.
#include "masterdata/forms/codetreedialog.h"

namespace masterdata {

class b_yhda : public CodeTreeDialog {
    Q_OBJECT
public:
    explicit b_yhda(QWidget *parent = nullptr);
};

} // namespace masterdata
