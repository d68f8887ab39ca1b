#pragma once
// Card printing: lists the purchase or sales cards not yet printed, hands
// the chosen card to the print program, and gives it the printed mark.
#include "settlement/cardprint.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace output {
class ReportGrid;
}

namespace settlement {

class hsk_dy : public QDialog {
    Q_OBJECT
public:
    explicit hsk_dy(QWidget *parent = nullptr);

    QString chosenNumber() const;

private:
    CardKind kind() const;
    void listCards(PrintList list);
    void search();
    void pick(int row);
    // The print right, and a card picked; otherwise says what is missing.
    bool cardChosen() const;
    void displayPrint();
    void markPrinted();
    // The hidden 打印: the card printed straight on the printer and marked.
    void directPrint();

    QRadioButton *m_option[4];
    QLineEdit *m_chosen;
    QLineEdit *m_attached; // Text(1): the attached card's number; nothing fills it
    QLineEdit *m_search;
    output::ReportGrid *m_grid;
};

} // namespace settlement
