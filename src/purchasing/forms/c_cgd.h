#pragma once
// The purchase order window: entry boxes for one stock card, the list of
// unprinted orders (or the one order handed over with "T" + number), save,
// modify, delete, and the supplier, product and origin pick lists.
#include "purchasing/picklists.h"
#include "purchasing/purchaseorder.h"

#include <QDialog>
#include <array>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace output {
class ReportGrid;
}

namespace purchasing {

class c_cgd : public QDialog {
    Q_OBJECT
public:
    explicit c_cgd(QWidget *parent = nullptr);
    ~c_cgd() override;

    // The grid refill the window runs after load, save, modify and delete.
    void form_ini();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildControls();
    void fillLists();
    void activate();

    OrderEntry readEntry() const;
    void writeEntry(const OrderEntry &e);
    void clr();

    // After a save or modify: the message, then on success clr and the list.
    void written(const db::Outcome &outcome);
    void save();
    void modify();
    void remove();
    void refresh();
    void print();
    void gridClicked(int row, int column);

    // Enter in a box; true when the key was used.
    bool enterIn(QWidget *box);

    std::array<QLineEdit *, 22> m_text{};
    std::array<QComboBox *, 4> m_combo{};
    QLabel *m_lrq = nullptr;
    QDate m_entryDate;
    QDateEdit *m_ship = nullptr;        // DTPicker1
    QDateEdit *m_production = nullptr;  // DTPicker2
    QLabel *m_user = nullptr;           // Label2
    QLabel *m_number = nullptr;         // Label3
    output::ReportGrid *m_grid = nullptr;
    bool m_lostToMessage = false;
    QPushButton *m_save = nullptr;
    QPushButton *m_quit = nullptr;
};

} // namespace purchasing
