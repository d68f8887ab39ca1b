#pragma once
// The stock value: the value and quantity of every open card, worked out
// when the window opens; a click on the picture closes it.
#include <QDialog>

class QLabel;

namespace inventory {

class rep_kcje : public QDialog {
    Q_OBJECT
public:
    explicit rep_kcje(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QLabel *m_amount;
    QLabel *m_quantity;
    QLabel *m_picture;
};

} // namespace inventory
