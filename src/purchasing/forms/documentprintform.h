#pragma once
// The print form of one stock card document: the list of cards not yet
// printed, the chosen number, and "显示打印", which hands the number to the
// print program and waits for it. The order and receipt forms differ only
// in what the kind says.
#include "purchasing/documentprint.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace purchasing {

class DocumentPrintForm : public QDialog {
    Q_OBJECT
protected:
    DocumentPrintForm(PrintDocument kind, QWidget *parent);

    void fillList();
    void displayPrint();
    void virtualPrint();
    void pieceWeights();
    // The hidden 打印: the card printed straight onto the pre-printed form.
    void directPrint();

private:
    PrintDocument m_kind;
    QListWidget *m_list;
    QLineEdit *m_number;
};

} // namespace purchasing
