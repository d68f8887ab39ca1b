#pragma once
// The name-list dialog, one design for the units, cost items and bill kinds:
// an entry box, the stored names, and 添加 / 删除 / 退出.
#include "masterdata/namelists.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace masterdata {

class NameListDialog : public QDialog {
    Q_OBJECT
public:
    NameListDialog(NameList list, QWidget *parent);

    void fill();
    void add();
    void remove();

private:
    NameList m_list;
    QLineEdit *m_text;
    QListWidget *m_names;
};

class qm_b_dw : public NameListDialog {
    Q_OBJECT
public:
    explicit qm_b_dw(QWidget *parent = nullptr) : NameListDialog(NameList::Units, parent) {}
};

class qm_b_fyxm : public NameListDialog {
    Q_OBJECT
public:
    explicit qm_b_fyxm(QWidget *parent = nullptr) : NameListDialog(NameList::CostItems, parent) {}
};

class qm_b_pjxm : public NameListDialog {
    Q_OBJECT
public:
    explicit qm_b_pjxm(QWidget *parent = nullptr) : NameListDialog(NameList::BillKinds, parent) {}
};

} // namespace masterdata
