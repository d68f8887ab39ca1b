#pragma once
// The counterparty card: adds counterparties with a proposed code, or changes
// the one whose code the current document key holds ("zj" = add).
#include "masterdata/counterparty.h"

#include <QDialog>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace masterdata {

class qm_yhda_xg : public QDialog {
    Q_OBJECT
public:
    explicit qm_yhda_xg(QWidget *parent = nullptr);

    void addCounterparty();
    void modifyCounterparty();
    bool addMode() const { return m_addMode; }

private:
    void load();
    void activate();
    void clr();
    void yhbh();
    void showCard(const CounterpartyCard &card);
    CounterpartyCard card() const;

    QLineEdit *m_text[15];
    QComboBox *m_kind;
    QComboBox *m_branch;
    QDateEdit *m_openingDate;
    QDateEdit *m_date2;
    QAction *m_add;
    QAction *m_modify;
    bool m_addMode = false;
    QString m_key;
};

} // namespace masterdata
