#pragma once
// The product's information dialog of the help menu.
#include <QDialog>

namespace shell {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The hidden "odbc注册" button: the test data source ex1 under
    // HKEY_USERS\.DEFAULT (no systemdb value).
    static void register_ex1_data_source();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

} // namespace shell
