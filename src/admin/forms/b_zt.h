#pragma once
// The new-account-set dialog: copies the empty template to a new file, which
// becomes current only when the options dialog switches to it.
#include <QDialog>

class QLineEdit;

namespace shell {

class b_zt : public QDialog {
    Q_OBJECT
public:
    explicit b_zt(QWidget *parent = nullptr);

    void Command1_Click(); // "新建帐套"
    void Command2_Click(); // "..." choose the target file

private:
    QLineEdit *m_target = nullptr; // Text1
};

} // namespace shell
