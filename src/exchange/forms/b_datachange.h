#pragma once
// The exchange window: one button runs every step against the central
// server; the bar names the step under way, the box shows the last message.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace exchange {

class b_datachange : public QDialog {
    Q_OBJECT
public:
    explicit b_datachange(QWidget *parent = nullptr);

    // Command1 "交换".
    void exchangeAll();

private:
    QLineEdit *m_text = nullptr;
    QCheckBox *m_business = nullptr; // Check1, shown only
    QCheckBox *m_basic = nullptr;    // Check2, shown only
    QProgressBar *m_bar = nullptr;
    QPushButton *m_run = nullptr;
};

} // namespace exchange
