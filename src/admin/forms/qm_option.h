#pragma once
// The options dialog: the current account set and the switch to another one,
// the write-off minimum stock, and the way to the opening-balance listing.
#include <QDialog>

class QLineEdit;

namespace shell {

class qm_option : public QDialog {
    Q_OBJECT
public:
    explicit qm_option(QWidget *parent = nullptr);

    void Command1_Click(); // ".." choose a file
    void Command2_Click(); // "确认" switch to it
    void Command3_Click(); // "保存" the write-off minimum
    void Image1_Click();   // the opening-balance listing

private:
    QLineEdit *m_current = nullptr; // Text1
    QLineEdit *m_minimum = nullptr; // Text2
    QLineEdit *m_chosen = nullptr;  // Text
};

} // namespace shell
