#pragma once
// "用户档案": the older counterparty card editor over t_yhda.
#include "masterdata/yhdagroup.h"
#include "output/forms/exportsequence.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace platform {
class FlexGrid;
}

namespace masterdata {

class yhda_group : public QDialog {
    Q_OBJECT
public:
    explicit yhda_group(QWidget *parent = nullptr);

    void List();
    void search();
    void yhbh();
    void clr();
    void pickRow(int row);
    void refresh();
    void saveCard();
    void modifyCard();
    void exportList();

private:
    void showList(const CardList &list);
    void x_view();
    Card card() const;
    void fill(const Card &c);
    // Tells the outcome of a save or modify and reloads the list after a
    // write attempt; true when the card was written.
    bool tell(const db::Outcome &r);

    QTabWidget *m_tabs;
    QLineEdit *m_text[12];
    QPlainTextEdit *m_address; // Text(12)
    QComboBox *m_combo[6];
    QPushButton *m_save, *m_modify;
    platform::FlexGrid *m_grid;
    output::GridExportSequence m_export;
};

} // namespace masterdata
